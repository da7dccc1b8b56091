/*
 * Reads and writes an event's promo codes and shapes each row into the JSON a client gets.
 * Creating a code checks the whole body first, then locks the event, counts its codes and inserts,
 * so those last three steps must share one transaction. Listing, creating and switching a code
 * select the same columns and pass through code_json. Changes and deletes match on event id as
 * well as code id, so a code of another event is answered as not found.
 */
#include "pricing/promo_codes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "http/json_fields.hpp"
#include "pricing/fields.hpp"
#include "pricing/tiers.hpp"

namespace tavelo::pricing {
namespace {

// Buyers type codes by hand: short, and plain ASCII so that case folds the same on every database.
constexpr std::size_t min_code_chars = 3;
constexpr std::size_t max_code_chars = 32;
// Enough for any campaign; keeps the list one small read.
constexpr std::int64_t max_codes_per_event = 200;
constexpr std::int64_t max_percentage = 100;
// As for ticket prices: past any real discount, far from overflowing sums of cents.
constexpr std::int64_t max_fixed_discount_cents = 10'000'000;
constexpr std::int64_t max_uses_limit = 10'000'000;

// The order is a contract with code_json, which reads by position from 0 (id) to 8 (expires_at).
// Add a column at the end, or renumber the reads there.
constexpr std::string_view columns =
    "id, code, discount_type, discount_value, max_uses, used_count, is_active, is_public, expires_at";

const std::string list_codes_sql =
    fmt::format("SELECT {} FROM promo_codes WHERE event_id = $1 ORDER BY id LIMIT $2", columns);
constexpr std::string_view count_codes_sql = "SELECT COUNT(*) FROM promo_codes WHERE event_id = $1";
// ON CONFLICT DO NOTHING makes a duplicate code come back as no row instead of an error, which
// create_promo_code turns into a conflict. used_count is not listed, so the database supplies its
// starting value and RETURNING reports it.
const std::string insert_code_sql = fmt::format(
    "INSERT INTO promo_codes (event_id, code, discount_type, discount_value, max_uses, is_active, is_public,"
    " expires_at, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT DO NOTHING RETURNING {}",
    columns);
const std::string set_active_sql =
    fmt::format("UPDATE promo_codes SET is_active = $3 WHERE id = $2 AND event_id = $1 RETURNING {}", columns);
constexpr std::string_view delete_code_sql = "DELETE FROM promo_codes WHERE id = $2 AND event_id = $1";

// A null limit or expiry stays null in the JSON, so clients can tell "no limit" from a number.
nlohmann::json code_json(const store::row& r) {
  return {{"id", r.integer(0)},
          {"code", r.text(1)},
          {"discountType", r.text(2)},
          {"discountValue", r.integer(3)},
          {"maxUses", r.is_null(4) ? nlohmann::json(nullptr) : nlohmann::json(r.integer(4))},
          {"usedCount", r.integer(5)},
          {"isActive", r.boolean(6)},
          {"isPublic", r.boolean(7)},
          {"expiresAt", r.is_null(8) ? nlohmann::json(nullptr) : nlohmann::json(calendar::iso_utc(r.integer(8)))}};
}

// Explicit ranges keep the test independent of the process locale, which std::isalnum is not.
bool code_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Only surrounding spaces are trimmed; inner ones fail code_char. "  VIP10 " has its first other
// character at 2 and its last at 6, so 5 characters are kept. All spaces give an empty string,
// which the length check refuses. Case is kept as typed.
result<std::string> parse_code(const nlohmann::json& body) {
  auto text = http::required_string(body, "code");
  if (!text) return std::unexpected(text.error());
  std::string code = *text;
  const auto first = code.find_first_not_of(' ');
  code = first == std::string::npos ? std::string{} : code.substr(first, code.find_last_not_of(' ') - first + 1);
  if (code.size() < min_code_chars || code.size() > max_code_chars || !std::ranges::all_of(code, code_char)) {
    return fail(status::bad_request, fmt::format("Field 'code' must be {} to {} letters, digits, '-' or '_'",
                                                 min_code_chars, max_code_chars));
  }
  return code;
}

}  // namespace

result<nlohmann::json> list_promo_codes(store::connection& conn, std::int64_t event_id) {
  auto rows = conn.query(list_codes_sql, {event_id, max_codes_per_event});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : rows->rows) out.push_back(code_json(r));
  return out;
}

result<nlohmann::json> create_promo_code(store::connection& conn, std::int64_t event_id, const nlohmann::json& body,
                                         std::int64_t now_ms) {
  auto code = parse_code(body);
  if (!code) return std::unexpected(code.error());
  auto type = http::required_string(body, "discountType");
  if (!type) return std::unexpected(type.error());
  if (*type != "percentage" && *type != "fixed") {
    return fail(status::bad_request, "Field 'discountType' must be \"percentage\" or \"fixed\"");
  }
  // Refused here because the insert below dereferences the value without asking whether it was
  // given.
  if (!body.contains("discountValue") || body["discountValue"].is_null()) {
    return fail(status::bad_request, "Field 'discountValue' is required");
  }
  // The type picks the upper bound, so it has to be checked first: 150 is refused as a percentage
  // but accepted as 150 cents off. Zero is refused for both.
  auto value =
      optional_whole(body, "discountValue", 1, *type == "percentage" ? max_percentage : max_fixed_discount_cents);
  if (!value) return std::unexpected(value.error());
  auto max_uses = optional_whole(body, "maxUses", 0, max_uses_limit);
  if (!max_uses) return std::unexpected(max_uses.error());
  auto active = optional_flag(body, "isActive");
  if (!active) return std::unexpected(active.error());
  auto is_public = optional_flag(body, "isPublic");
  if (!is_public) return std::unexpected(is_public.error());
  auto expires = optional_instant(body, "expiresAt");
  if (!expires) return std::unexpected(expires.error());
  // 0 means no limit, as a missing one does.
  const store::value limit = (*max_uses && **max_uses > 0) ? store::value{**max_uses} : store::value{nullptr};

  // The lock must come before the count. Without it, two requests could both count 199 codes, both
  // insert, and leave the event with 201.
  if (auto locked = lock_event(conn, event_id); !locked) return std::unexpected(locked.error());
  auto count = conn.query(count_codes_sql, {event_id});
  if (!count) return std::unexpected(count.error());
  // Inactive and expired codes count too; only deleting one frees a place.
  if (count->first().integer(0) >= max_codes_per_event) {
    return fail(status::conflict, fmt::format("An event has at most {} promo codes", max_codes_per_event));
  }
  auto inserted = conn.query(insert_code_sql,
                             {event_id, *code, *type, **value, limit, std::int64_t{active->value_or(true) ? 1 : 0},
                              std::int64_t{is_public->value_or(false) ? 1 : 0}, store::nullable(*expires), now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  if (inserted->empty()) {
    return fail(status::conflict, fmt::format("The code '{}' already exists for this event", *code));
  }
  return code_json(inserted->first());
}

result<nlohmann::json> set_promo_code_active(store::connection& conn, std::int64_t event_id, std::int64_t code_id,
                                             bool active) {
  // The row is matched by its ids, not by its present state, so repeating the same switch succeeds
  // and returns the code unchanged.
  auto updated = conn.query(set_active_sql, {event_id, code_id, std::int64_t{active ? 1 : 0}});
  if (!updated) return std::unexpected(updated.error());
  if (updated->empty()) return fail(status::not_found, "No such promo code");
  return code_json(updated->first());
}

result<void> delete_promo_code(store::connection& conn, std::int64_t event_id, std::int64_t code_id) {
  // The row is really removed, unlike a ticket tier, so deleting the same code twice gives not
  // found the second time.
  auto done = conn.query(delete_code_sql, {event_id, code_id});
  if (!done) return std::unexpected(done.error());
  if (done->affected == 0) return fail(status::not_found, "No such promo code");
  return {};
}

}  // namespace tavelo::pricing
