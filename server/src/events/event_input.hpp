#pragma once
// The fields of the creation wizard and of an edit, validated. Absent fields are left alone on an
// edit; on creation they take their defaults.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace tavelo::events {

// A field that an edit may set to a value or clear with null.
template <class T>
struct change {
  bool present = false;
  std::optional<T> value;
};

struct event_fields {
  std::optional<std::string> name;
  change<std::string> description;
  std::optional<std::int64_t> start_at;
  change<std::int64_t> end_at;
  change<std::string> location;
  change<std::int64_t> venue_id;
  std::optional<std::string> status;
  std::optional<bool> is_public;
  std::optional<bool> is_paid;
  std::optional<std::int64_t> max_capacity;
  std::optional<std::int64_t> door_cover_cents;
};

result<event_fields> parse_event_fields(const nlohmann::json& body);

// Creation needs a name and a start.
result<void> require_creation_fields(const event_fields& fields);

}  // namespace tavelo::events
