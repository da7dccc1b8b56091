#include "store/migrations.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace tavelo::store {
namespace {

constexpr std::string_view create_table_sql =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version BIGINT PRIMARY KEY, name TEXT NOT NULL, applied_at BIGINT NOT NULL)";
constexpr std::string_view current_version_sql = "SELECT COALESCE(MAX(version), 0) FROM schema_migrations";
constexpr std::string_view record_sql = "INSERT INTO schema_migrations (version, name, applied_at) VALUES ($1, $2, $3)";

std::string expand(std::string_view sql, std::string_view identity) {
  std::string out(sql);
  constexpr std::string_view token = "{{id}}";
  for (auto at = out.find(token); at != std::string::npos; at = out.find(token, at + identity.size())) {
    out.replace(at, token.size(), identity);
  }
  return out;
}

// The migrations of one version that this kind of database runs: the shared one, or its own half.
std::vector<const migration*> for_kind(const std::vector<migration>& migrations, std::int64_t version,
                                       std::string_view kind) {
  std::vector<const migration*> out;
  for (const auto& m : migrations) {
    if (m.version == version && (m.only_on.empty() || m.only_on == kind)) out.push_back(&m);
  }
  return out;
}

}  // namespace

std::string_view database_kind(const database& db) {
  // SQLite's auto-generated key must be spelled exactly so (the rowid alias); no other database
  // spells its identity column that way.
  return db.identity_column() == "INTEGER PRIMARY KEY" ? "sqlite" : "postgresql";
}

result<migration_report> migrate(database& db, const std::vector<migration>& migrations, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto created = (*conn)->execute_script(create_table_sql); !created) return std::unexpected(created.error());

  auto current = (*conn)->query(current_version_sql);
  if (!current) return std::unexpected(current.error());
  migration_report report;
  report.from_version = current->first().integer(0);
  std::int64_t newest = 0;
  for (const auto& m : migrations) newest = std::max(newest, m.version);
  if (report.from_version > newest) {
    return fail(status::internal,
                fmt::format("the database schema is at version {} but this server knows versions up to {}; "
                            "run a newer tavelo-server on this database",
                            report.from_version, newest));
  }

  std::vector<std::int64_t> pending;
  for (const auto& m : migrations) {
    if (m.version > report.from_version && std::ranges::find(pending, m.version) == pending.end()) {
      pending.push_back(m.version);
    }
  }
  std::ranges::sort(pending);
  const std::string_view kind = database_kind(db);
  for (const std::int64_t version : pending) {
    auto parts = for_kind(migrations, version, kind);
    if (parts.empty()) {
      return fail(status::internal, fmt::format("migration {} has no version for {} databases", version, kind));
    }
    for (const migration* m : parts) {
      if (auto applied = (*conn)->execute_script(expand(m->sql, db.identity_column())); !applied) {
        return fail(status::internal,
                    fmt::format("migration {} ({}) failed: {}", m->version, m->name, describe(applied.error())));
      }
    }
    if (auto recorded = (*conn)->query(record_sql, {version, std::string(parts.front()->name), now_ms}); !recorded) {
      return std::unexpected(recorded.error());
    }
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  report.to_version = std::max(report.from_version, newest);
  return report;
}

}  // namespace tavelo::store
