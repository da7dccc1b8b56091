/*
 * Reads user rows into records, renders a record as JSON and finds or creates the user behind a
 * phone number. Rows are read by column position, which ties from_row to the order of
 * TAVELO_USER_COLUMNS.
 */
#include "users/user.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"

namespace tavelo::users {
namespace {

// The macro expands to string literals that join with their neighbours at compile time; the empty
// prefix suits a query on one table.
constexpr std::string_view select_user_sql = "SELECT " TAVELO_USER_COLUMNS("") " FROM users WHERE id = $1";
constexpr std::string_view insert_phone_sql =
    "INSERT INTO users (phone_number, created_at, updated_at) VALUES ($1, $2, $2)"
    " ON CONFLICT (phone_number) DO NOTHING";
constexpr std::string_view find_phone_sql = "SELECT id FROM users WHERE phone_number = $1";

nlohmann::json optional_field(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

// Includes the phone number, email, role and status, so it is not fit for a public view of
// somebody else.
nlohmann::json to_json(const user& u) {
  return {
      {"id", u.id},
      {"firstName", optional_field(u.first_name)},
      {"lastName", optional_field(u.last_name)},
      {"userName", optional_field(u.user_name)},
      {"email", optional_field(u.email)},
      {"bio", optional_field(u.bio)},
      {"phoneNumber", u.phone_number},
      {"role", u.role},
      {"status", u.status},
      {"isVerified", u.is_verified},
      {"avatar", u.avatar_url ? nlohmann::json{{"url", *u.avatar_url}} : nlohmann::json(nullptr)},
      {"avatarUrl", optional_field(u.avatar_url)},
      {"createdAt", calendar::iso_utc(u.created_at)},
  };
}

result<user> load_user(store::connection& conn, std::int64_t id) {
  auto found = conn.query(select_user_sql, {id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("User {} not found", id));
  return from_row(found->first());
}

// Any query passed here must select the macro's columns first and in order; a column appended to
// the macro would be read at index 12.
user from_row(const store::row& r) {
  user u;
  u.id = r.integer(0);
  u.phone_number = r.text(1);
  u.first_name = r.optional_text(2);
  u.last_name = r.optional_text(3);
  u.user_name = r.optional_text(4);
  u.email = r.optional_text(5);
  u.bio = r.optional_text(6);
  u.avatar_url = r.optional_text(7);
  u.role = r.text(8);
  u.status = r.text(9);
  u.is_verified = r.boolean(10);
  u.created_at = r.integer(11);
  return u;
}

// Inserting before looking up lets two simultaneous sign-ins with a new number end with the same
// id: the conflict clause turns the second insert into a no-op. The id comes from the select
// because a skipped insert has no new row to report.
result<std::int64_t> ensure_user_for_phone(store::connection& conn, const std::string& phone_number,
                                           std::int64_t now_ms) {
  if (auto inserted = conn.query(insert_phone_sql, {phone_number, now_ms}); !inserted) {
    return std::unexpected(inserted.error());
  }
  auto found = conn.query(find_phone_sql, {phone_number});
  if (!found) return std::unexpected(found.error());
  // Reached when the row is gone by the time of the select, for instance deleted between the two
  // statements.
  if (found->empty()) return fail(status::internal, "user row vanished during sign-in");
  return found->first().integer(0);
}

}  // namespace tavelo::users
