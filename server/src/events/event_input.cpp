/*
 * Turns the JSON body of a create or edit request into one checked event_fields value, without
 * touching the database. Small helpers read an optional field and give back a value, nothing, or a
 * bad_request failure; parse_event_fields runs them in turn and stops at the first failure. Fields
 * that can be cleared also record whether their key was in the body, since absent and null mean
 * different things to an edit. Rules that need the stored event or a venue's owner are checked
 * later, when the event is written.
 */
#include "events/event_input.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "events/event.hpp"
#include "http/json_fields.hpp"
#include "text/utf8.hpp"

namespace tavelo::events {
namespace {

// Long enough for any real title, short enough for a card and a flyer.
constexpr std::size_t max_name_chars = 120;
constexpr std::size_t max_location_chars = 200;
constexpr std::size_t max_description_chars = 5000;
// Beyond any venue on earth; keeps sums of capacities far from overflow.
constexpr std::int64_t max_capacity_limit = 10'000'000;
// $100,000 at the door is past any real cover charge and far from overflowing sums of cents.
constexpr std::int64_t max_door_cover_cents = 10'000'000;

// The limit itself is allowed: a name of 120 characters passes, one of 121 fails. No value passes
// too, so text_change can call this for a cleared text.
result<void> check_length(const std::optional<std::string>& value, std::string_view field, std::size_t limit) {
  if (value && text::char_count(*value) > limit) {
    return fail(status::bad_request, fmt::format("Field '{}' must be at most {} characters", field, limit));
  }
  return {};
}

// Only JSON true and false are taken; 1 or "true" is refused, not converted.
result<std::optional<bool>> optional_bool(const nlohmann::json& body, std::string_view field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::optional<bool>{};
  if (!it->is_boolean()) return fail(status::bad_request, fmt::format("Field '{}' must be true or false", field));
  return std::optional<bool>{it->get<bool>()};
}

result<std::optional<std::int64_t>> optional_count(const nlohmann::json& body, std::string_view field,
                                                   std::int64_t limit) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::optional<std::int64_t>{};
  // The type test comes first because get would throw on a text. A fraction such as 5.0 is no
  // integer and is refused; an unsigned number too large for int64 turns negative in the
  // conversion and falls to the < 0 test.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > limit) {
    return fail(status::bad_request, fmt::format("Field '{}' must be a whole number from 0 to {}", field, limit));
  }
  return std::optional<std::int64_t>{it->get<std::int64_t>()};
}

// An empty text does not count as absent here, unlike in text_change: it goes on to parse_iso.
result<std::optional<std::int64_t>> optional_date(const nlohmann::json& body, std::string_view field) {
  auto text = http::optional_string(body, field);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<std::int64_t>{};
  auto ms = calendar::parse_iso(**text, field);
  if (!ms) return std::unexpected(ms.error());
  return std::optional<std::int64_t>{*ms};
}

// A text that an edit may clear: null or an empty text clears it.
result<change<std::string>> text_change(const nlohmann::json& body, std::string_view field, std::size_t limit) {
  change<std::string> out;
  // Taken from the key, not the value: {"location": null} gives present without a value, which
  // clears the field, while a body without the key leaves it alone.
  out.present = body.contains(field);
  auto text = http::optional_string(body, field);
  if (!text) return std::unexpected(text.error());
  if (*text && !(*text)->empty()) out.value = std::move(*text);
  if (auto ok = check_length(out.value, field, limit); !ok) return std::unexpected(ok.error());
  return out;
}

}  // namespace

result<event_fields> parse_event_fields(const nlohmann::json& body) {
  event_fields out;
  auto name = http::optional_string(body, "name");
  if (!name) return std::unexpected(name.error());
  if (*name) {
    // all_of is true for an empty text, so "" is refused along with "  ". A name with other
    // characters is kept as sent, outer spaces included.
    bool blank = std::ranges::all_of(**name, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (blank) return fail(status::bad_request, "Field 'name' must not be empty");
    if (auto ok = check_length(*name, "name", max_name_chars); !ok) return std::unexpected(ok.error());
    out.name = std::move(*name);
  }

  auto description = text_change(body, "description", max_description_chars);
  if (!description) return std::unexpected(description.error());
  out.description = std::move(*description);
  auto location = text_change(body, "location", max_location_chars);
  if (!location) return std::unexpected(location.error());
  out.location = std::move(*location);

  auto start = optional_date(body, "startDate");
  if (!start) return std::unexpected(start.error());
  // No present flag, as a start cannot be cleared: on an edit, a null startDate keeps the stored
  // one.
  out.start_at = *start;
  auto end = optional_date(body, "endDate");
  if (!end) return std::unexpected(end.error());
  out.end_at = {body.contains("endDate"), *end};

  // An id has no sensible upper limit but the type's own; check_venue decides later whether it may
  // be used.
  auto venue = optional_count(body, "venueId", std::numeric_limits<std::int64_t>::max());
  if (!venue) return std::unexpected(venue.error());
  // The wizard's "No venue" is 0.
  out.venue_id = {body.contains("venueId"), *venue && **venue > 0 ? *venue : std::nullopt};

  auto status_text = http::optional_string(body, "status");
  if (!status_text) return std::unexpected(status_text.error());
  if (*status_text) {
    // Exact match, so "Draft" is refused. Whether the event may move to this status is for
    // change_status to say.
    if (std::ranges::find(event_statuses, **status_text) == std::end(event_statuses)) {
      return fail(status::bad_request, "Field 'status' must be one of draft, published, active, finished, cancelled");
    }
    out.status = std::move(*status_text);
  }

  auto is_public = optional_bool(body, "isPublic");
  if (!is_public) return std::unexpected(is_public.error());
  out.is_public = *is_public;
  auto is_paid = optional_bool(body, "isPaid");
  if (!is_paid) return std::unexpected(is_paid.error());
  out.is_paid = *is_paid;
  auto capacity = optional_count(body, "maxCapacity", max_capacity_limit);
  if (!capacity) return std::unexpected(capacity.error());
  out.max_capacity = *capacity;
  auto cover = optional_count(body, "doorCoverPriceCents", max_door_cover_cents);
  if (!cover) return std::unexpected(cover.error());
  out.door_cover_cents = *cover;
  return out;
}

// Kept out of parse_event_fields because an edit may leave both out.
result<void> require_creation_fields(const event_fields& fields) {
  if (!fields.name) return fail(status::bad_request, "Field 'name' is required");
  if (!fields.start_at) return fail(status::bad_request, "Field 'startDate' is required");
  return {};
}

}  // namespace tavelo::events
