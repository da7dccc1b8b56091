#pragma once
// The event record as stored and as lists and the workspace read it, and who may see it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "events/event_status.hpp"
#include "media/public_urls.hpp"
#include "store/database.hpp"

namespace tavelo::events {

inline constexpr std::string_view event_statuses[] = {"draft", "published", "active", "finished", "cancelled"};

struct event {
  std::int64_t id = 0;
  std::int64_t owner_id = 0;
  std::optional<std::int64_t> venue_id;
  std::string name;
  std::optional<std::string> description;
  std::int64_t start_at = 0;
  std::optional<std::int64_t> end_at;
  std::optional<std::string> location;
  std::string media_key;
  std::string status = "draft";
  bool is_public = true;
  bool is_paid = false;
  std::int64_t max_capacity = 0;
  std::int64_t door_cover_cents = 0;
  std::int64_t attendee_count = 0;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  // The administrators' decision, "approved" or "rejected"; none yet when empty (see event_status.hpp).
  std::optional<std::string> review;

  bool rejected() const { return review == review_rejected; }
  // Anyone signed in may read a public event once it left the draft state, unless an administrator
  // rejected it; its owner always.
  bool open_to_all() const { return is_public && status != "draft" && !rejected(); }
  bool visible_to(std::int64_t user_id) const { return owner_id == user_id || open_to_all(); }
};

nlohmann::json to_json(const event& e, const media::public_urls& urls);

// 404 unless the event exists; the callers decide who may see it.
// The event with the permissions of the user's role on its team (nothing when not on it).
struct event_with_role {
  event e;
  std::optional<std::int64_t> permissions;
};
result<event_with_role> load_event_with_role(store::connection& conn, std::int64_t id, std::int64_t user_id);

result<event> load_event(store::connection& conn, std::int64_t id);
// The event when the caller owns it, else the same 404 as for a missing one.
result<event> load_owned_event(store::connection& conn, std::int64_t id, std::int64_t user_id);
// The event when the caller may read it, else the same 404 as for a missing one.
result<event> load_visible_event(store::connection& conn, std::int64_t id, std::int64_t user_id);

enum class listing { owned_by, public_of_owner, all_public, at_venue };
// Events newest start first; `key` is the owner or venue id (unused for all_public).
result<std::vector<event>> list_events(store::connection& conn, listing which, std::int64_t key, std::int64_t limit,
                                       std::int64_t viewer_id);

}  // namespace tavelo::events
