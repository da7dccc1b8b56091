#include "demo/demo_seed.hpp"

namespace tavelo::demo {
namespace {

constexpr std::string_view any_user_sql = "SELECT id FROM users LIMIT 1";
constexpr std::string_view insert_user_sql =
    "INSERT INTO users (phone_number, first_name, last_name, user_name, email, bio, role, is_verified,"
    " created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $9)";

}  // namespace

result<bool> seed_if_empty(store::database& db, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto any = (*conn)->query(any_user_sql);
  if (!any) return std::unexpected(any.error());
  if (!any->empty()) return false;

  using store::value;
  const std::vector<std::vector<value>> people = {
      {organiser_phone, "Maya", "Ellison", "maya_events", "maya@example.com",
       "Rooftop sessions and late-night jazz in the city.", "user", std::int64_t{1}, now_ms},
      {administrator_phone, "Admin", "Tavelo", "tavelo_admin", nullptr, nullptr, "admin", std::int64_t{1}, now_ms},
  };
  for (const auto& person : people) {
    if (auto inserted = (*conn)->query(insert_user_sql, person); !inserted) return std::unexpected(inserted.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return true;
}

}  // namespace tavelo::demo
