/*
 * Turns a JSON body into a checked set of profile changes and writes them over the stored user
 * row. Parsing needs no connection, so a malformed field can be refused before a transaction
 * begins. The write then loads the row, merges the changes into a copy, looks for another holder
 * of the user name and updates the editable columns, in one transaction. Validation happens just
 * in the parsing step; the write takes its changes as already checked.
 */
#include "users/profile.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "http/json_fields.hpp"
#include "text/utf8.hpp"

namespace tavelo::users {
namespace {

// Long enough for real names and handles, short enough to lay out on a card.
constexpr std::size_t max_name_chars = 50;
constexpr std::size_t max_user_name_chars = 30;
constexpr std::size_t max_bio_chars = 150;
// RFC 5321's limit on a forward path.
constexpr std::size_t max_email_chars = 254;

// Excluding the user's own id lets them keep their name or change just its letter case: user 7
// holding "Ana" may save "ANA".
constexpr std::string_view name_taken_sql = "SELECT id FROM users WHERE lower(user_name) = lower($1) AND id <> $2";
constexpr std::string_view update_profile_sql =
    "UPDATE users SET first_name = $2, last_name = $3, user_name = $4, email = $5, bio = $6, updated_at = $7"
    " WHERE id = $1";

bool is_email_shape(std::string_view email) {
  auto plain = [](char c) { return c != '@' && c != ' ' && c != '\t' && c != '\n' && c != '\r'; };
  auto at = email.find('@');
  if (at == 0 || at == std::string_view::npos) return false;
  auto local = email.substr(0, at);
  auto domain = email.substr(at + 1);
  auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size()) return false;
  return std::ranges::all_of(local, plain) && std::ranges::all_of(domain, plain);
}

// Merges one field. With "Ana" stored, an absent change gives "Ana", an empty text gives no value,
// and "Bo" gives "Bo".
std::optional<std::string> cleared_if_empty(const std::optional<std::string>& change,
                                            const std::optional<std::string>& current) {
  if (!change) return current;
  if (change->empty()) return std::nullopt;
  return change;
}

}  // namespace

result<void> validate_user_name(std::string_view name) {
  auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  // size() counts bytes, which equals characters here because the allowed set is ASCII; a name
  // with other letters is refused whatever its length.
  if (name.empty() || name.size() > max_user_name_chars || !std::ranges::all_of(name, allowed)) {
    return fail(status::bad_request,
                fmt::format("User name must be 1 to {} letters, digits or underscores", max_user_name_chars));
  }
  return {};
}

result<profile_changes> parse_profile_changes(const nlohmann::json& body) {
  profile_changes out;
  struct field {
    std::string_view name;
    std::optional<std::string> profile_changes::*target;
  };
  // Pairs each JSON name with the member it fills, so one loop reads them all. A further field
  // also needs its merge step and its column in update_profile_sql.
  static constexpr field fields[] = {
      {"firstName", &profile_changes::first_name},
      {"lastName", &profile_changes::last_name},
      {"userName", &profile_changes::user_name},
      {"email", &profile_changes::email},
      {"bio", &profile_changes::bio},
  };
  for (const auto& f : fields) {
    auto value = http::optional_string(body, f.name);
    if (!value) return std::unexpected(value.error());
    out.*f.target = std::move(*value);
  }
  for (auto* name : {&out.first_name, &out.last_name}) {
    if (*name && text::char_count(**name) > max_name_chars) {
      return fail(status::bad_request, fmt::format("Names must be at most {} characters", max_name_chars));
    }
  }
  // An empty name means "clear it" and must skip validate_user_name, which refuses empty text.
  if (out.user_name && !out.user_name->empty()) {
    if (auto valid = validate_user_name(*out.user_name); !valid) return std::unexpected(valid.error());
  }
  if (out.email && !out.email->empty() && (out.email->size() > max_email_chars || !is_email_shape(*out.email))) {
    return fail(status::bad_request, "Invalid email address");
  }
  if (out.bio && text::char_count(*out.bio) > max_bio_chars) {
    return fail(status::bad_request, fmt::format("Bio must be at most {} characters", max_bio_chars));
  }
  return out;
}

result<bool> user_name_available(store::connection& conn, std::string_view name, std::int64_t except_user_id) {
  auto taken = conn.query(name_taken_sql, {std::string(name), except_user_id});
  if (!taken) return std::unexpected(taken.error());
  return taken->empty();
}

// Returns the merged copy rather than reading the row again. Each failure returns before the
// commit.
result<user> apply_profile_changes(store::connection& conn, std::int64_t user_id, const profile_changes& changes,
                                   std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto current = load_user(conn, user_id);
  if (!current) return std::unexpected(current.error());

  user next = *current;
  next.first_name = cleared_if_empty(changes.first_name, current->first_name);
  next.last_name = cleared_if_empty(changes.last_name, current->last_name);
  next.user_name = cleared_if_empty(changes.user_name, current->user_name);
  next.email = cleared_if_empty(changes.email, current->email);
  next.bio = cleared_if_empty(changes.bio, current->bio);

  constexpr std::string_view taken_message = "User name is already taken";
  // Also runs when the name is unchanged, since the query leaves out the user's own row. A cleared
  // name has nothing to look up.
  if (next.user_name) {
    auto available = user_name_available(conn, *next.user_name, user_id);
    if (!available) return std::unexpected(available.error());
    if (!*available) return fail(status::conflict, std::string(taken_message));
  }
  // Writes all five columns, changed or not, so next must start from the row loaded above;
  // otherwise untouched fields would be overwritten.
  auto updated = conn.query(update_profile_sql, {user_id, store::nullable(next.first_name),
                                                 store::nullable(next.last_name), store::nullable(next.user_name),
                                                 store::nullable(next.email), store::nullable(next.bio), now_ms});
  if (!updated) {
    // Two users racing for one name: the unique index decides.
    if (updated.error().code == status::conflict) return fail(status::conflict, std::string(taken_message));
    return std::unexpected(updated.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return next;
}

}  // namespace tavelo::users
