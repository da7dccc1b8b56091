#include "store/database.hpp"

#include <algorithm>

#include "store/postgres_database.hpp"
#include "store/sqlite_database.hpp"

namespace tavelo::store {

lease::~lease() {
  if (conn_) owner_->release(std::move(conn_));
}

error write_in_snapshot(std::string_view sql) {
  constexpr std::size_t shown_chars = 80;
  return hidden_error(status::internal,
                      "a row-changing statement ran inside a read snapshot, where it would be rolled back; begin a "
                      "write transaction first: " +
                          std::string(sql.substr(0, shown_chars)));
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

std::string redact_database_url(std::string_view url) {
  std::string out(url);
  const auto scheme_end = out.find("://");
  if (scheme_end != std::string::npos) {
    const auto authority = scheme_end + 3;
    const auto path = std::min(out.find('/', authority), out.find('?', authority));
    const auto at =
        out.rfind('@', path == std::string::npos ? std::string::npos : path);  // last '@': a password may hold one
    const auto colon = out.find(':', authority);
    if (at != std::string::npos && at >= authority && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  for (std::size_t key = out.find("password="); key != std::string::npos; key = out.find("password=", key + 1)) {
    const auto value = key + 9;
    const auto end = out.find('&', value);
    out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
  }
  return out;
}

}  // namespace tavelo::store
