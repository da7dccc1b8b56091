#include "store/database.hpp"

#include "store/postgres_database.hpp"
#include "store/sqlite_database.hpp"

namespace tavelo::store {

lease::~lease() {
  if (conn_) owner_->release(std::move(conn_));
}

result<transaction> transaction::begin(connection& conn) {
  if (auto started = conn.begin(); !started) return std::unexpected(started.error());
  return transaction(conn);
}

transaction::~transaction() {
  if (conn_) conn_->rollback();
}

result<void> transaction::commit() {
  connection* conn = std::exchange(conn_, nullptr);
  auto done = conn->commit();
  if (!done) conn->rollback();
  return done;
}

result<std::unique_ptr<database>> open_database(std::string_view url, std::size_t pool_size) {
  constexpr std::string_view sqlite_scheme = "sqlite:";
  if (url.starts_with(sqlite_scheme)) {
    return sqlite_database::open(std::string(url.substr(sqlite_scheme.size())), pool_size);
  }
  if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
    return postgres_database::open(std::string(url), pool_size);
  }
  return fail(status::internal,
              "unknown database URL (expected sqlite:PATH or postgresql://USER@HOST:PORT/DBNAME): " + std::string(url));
}

}  // namespace tavelo::store
