#pragma once
// Versioned schema changes, embedded in the binary and applied at start-up.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::store {

struct migration {
  std::int64_t version;
  std::string_view name;
  // DDL; "{{id}}" stands for the driver's auto-generated integer primary key.
  std::string_view sql;
  // Empty: every database. Else the one database kind ("sqlite", "postgresql") this DDL is for; a
  // version that needs each database's own DDL has one entry per kind.
  std::string_view only_on = {};
};

// The kind of database, as migrations name it: "sqlite" or "postgresql".
std::string_view database_kind(const database& db);

const std::vector<migration>& embedded_migrations();

struct migration_report {
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;
};

// Applies every pending migration meant for this kind of database in one transaction and records
// each version once. Refuses a database whose schema is newer than the newest migration given, and
// a version that has entries for some kinds but none for this one.
result<migration_report> migrate(database& db, const std::vector<migration>& migrations, std::int64_t now_ms);

}  // namespace tavelo::store
