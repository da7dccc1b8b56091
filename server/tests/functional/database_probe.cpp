/*
 * Opens its own handle on the server's database and turns each failed open, acquire or query into
 * a thrown runtime_error.
 */
#include "database_probe.hpp"

#include <stdexcept>

namespace tavelo::testing {

database_probe::database_probe(const server_process& server) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  db_ = std::move(*db);
}

std::int64_t database_probe::integer(const std::string& sql, std::initializer_list<store::value> params) {
  auto conn = db_->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql, params);
  if (!rows) throw std::runtime_error(describe(rows.error()) + ": " + sql);
  // A 0 here can mean no row or a stored zero.
  return rows->empty() ? 0 : rows->first().integer(0);
}

}  // namespace tavelo::testing
