#include "store/postgres_database.hpp"

#include <algorithm>

#include "store/postgres_connection.hpp"

namespace tavelo::store {

result<std::unique_ptr<database>> postgres_database::open(const std::string& url, std::size_t pool_size) {
  std::unique_ptr<postgres_database> db(new postgres_database());
  for (std::size_t i = 0; i < std::max<std::size_t>(pool_size, 1); ++i) {
    auto conn = postgres_connection::open(url);
    if (!conn) return std::unexpected(conn.error());
    db->add(std::move(*conn));
  }
  return std::unique_ptr<database>(std::move(db));
}

}  // namespace tavelo::store
