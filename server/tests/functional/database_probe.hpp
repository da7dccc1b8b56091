#pragma once
// Reads and writes a test server's database directly: to set up a state the API reaches only
// through many steps, and to see what was really written. Header only: it needs the server's own
// store, which the functional tests link and the harness does not.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "server_process.hpp"
#include "store/database.hpp"

namespace tavelo::testing {

class database_probe {
 public:
  explicit database_probe(const server_process& server) {
    auto db = store::open_database(server.database_url(), 1);
    if (!db) throw std::runtime_error(describe(db.error()));
    db_ = std::move(*db);
  }

  // The first column of the first row as a number, 0 when there is no row.
  std::int64_t integer(const std::string& sql, std::initializer_list<store::value> params = {}) {
    auto conn = db_->acquire();
    if (!conn) throw std::runtime_error(describe(conn.error()));
    auto rows = (*conn)->query(sql, params);
    if (!rows) throw std::runtime_error(describe(rows.error()) + ": " + sql);
    return rows->empty() ? 0 : rows->first().integer(0);
  }

 private:
  std::unique_ptr<store::database> db_;
};

}  // namespace tavelo::testing
