#pragma once
// SQLite driver: a fixed pool of connections to one file in WAL mode.
#include <memory>
#include <string>

#include "store/connection_pool.hpp"

namespace tavelo::store {

class sqlite_database final : public pooled_database {
 public:
  static result<std::unique_ptr<database>> open(std::string path, std::size_t pool_size);

  std::string_view identity_column() const override { return "INTEGER PRIMARY KEY"; }

 private:
  sqlite_database() = default;
};

}  // namespace tavelo::store
