#include "events/event_access.hpp"

#include <array>

#include <fmt/format.h>

namespace tavelo::events {
namespace {

constexpr permission_set bits(std::initializer_list<capability> list) {
  permission_set set = 0;
  for (auto c : list) set |= permission_set{1} << static_cast<int>(c);
  return set;
}

constexpr permission_set all_bits() {
  permission_set set = 0;
  for (auto c : all_capabilities) set |= permission_set{1} << static_cast<int>(c);
  return set;
}

// The one table of who may do what. Managers run the event day to day, money figures included;
// only the owner decides who is on the team. Door staff see the guest list and check guests in.
constexpr std::array<role_template, 3> role_table = {{
    {"Owner", all_bits()},
    {"Manager", all_bits() & ~bits({capability::manage_team})},
    {"Door staff", bits({capability::read_attendees, capability::check_in})},
}};

// A write that changes nothing, for the row lock (FOR SHARE is not SQLite, whose one writer holds
// the whole file anyway). Team changes delete or update this row, so they wait for the lock.
constexpr std::string_view lock_membership_sql =
    "UPDATE event_members SET created_at = created_at WHERE event_id = $1 AND user_id = $2";

result<event> hidden(std::int64_t event_id) {
  return fail(status::not_found, fmt::format("Event {} not found", event_id));
}

}  // namespace

std::string_view name_of(capability what) {
  switch (what) {
    case capability::edit_event:
      return "edit the event";
    case capability::read_attendees:
      return "see the guest list";
    case capability::check_in:
      return "check guests in";
    case capability::read_analytics:
      return "see the analytics";
    case capability::read_revenue:
      return "see the revenue";
    case capability::manage_pricing:
      return "change the pricing";
    case capability::manage_promo_codes:
      return "change the promo codes";
    case capability::manage_team:
      return "change the team";
    case capability::manage_geofences:
      return "change the geofences";
    case capability::send_blasts:
      return "send text blasts";
    case capability::read_team:
      return "see the team";
  }
  return "do this";
}

std::string_view key_of(capability what) {
  switch (what) {
    case capability::edit_event:
      return "edit_event";
    case capability::read_attendees:
      return "read_attendees";
    case capability::check_in:
      return "check_in";
    case capability::read_analytics:
      return "read_analytics";
    case capability::read_revenue:
      return "read_revenue";
    case capability::manage_pricing:
      return "manage_pricing";
    case capability::manage_promo_codes:
      return "manage_promo_codes";
    case capability::manage_team:
      return "manage_team";
    case capability::manage_geofences:
      return "manage_geofences";
    case capability::send_blasts:
      return "send_blasts";
    case capability::read_team:
      return "read_team";
  }
  return "";
}

std::optional<capability> capability_named(std::string_view key) {
  for (auto c : all_capabilities) {
    if (key_of(c) == key) return c;
  }
  return std::nullopt;
}

permission_set permission_of(capability what) { return bits({what}); }
permission_set every_permission() { return all_bits(); }

std::vector<std::string> permission_keys(permission_set set) {
  std::vector<std::string> out;
  for (auto c : all_capabilities) {
    if (set & permission_of(c)) out.emplace_back(key_of(c));
  }
  return out;
}

std::span<const role_template> default_roles() { return role_table; }

result<event> load_event_for(store::connection& conn, std::int64_t event_id, std::int64_t user_id, capability what) {
  // Read on every request, so that a removed member or a changed role takes effect at once.
  auto found = load_event_with_role(conn, event_id, user_id);
  if (!found) return std::unexpected(found.error());
  if (found->e.owner_id == user_id) return std::move(found->e);
  if (!found->permissions) return hidden(event_id);
  if ((*found->permissions & permission_of(what)) == 0) {
    return fail(status::forbidden, fmt::format("Your role on this event does not let you {}", name_of(what)));
  }
  return std::move(found->e);
}

result<event> lock_event_for(store::connection& conn, std::int64_t event_id, std::int64_t user_id, capability what) {
  auto locked = conn.query(lock_membership_sql, {event_id, user_id});
  if (!locked) return std::unexpected(locked.error());
  return load_event_for(conn, event_id, user_id, what);
}

result<event> load_readable_event(store::connection& conn, std::int64_t event_id, std::int64_t user_id) {
  auto found = load_event_with_role(conn, event_id, user_id);
  if (!found) return std::unexpected(found.error());
  if (found->e.visible_to(user_id) || found->permissions) return std::move(found->e);
  return hidden(event_id);
}

}  // namespace tavelo::events
