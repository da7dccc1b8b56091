/*
 * Looks up, lists, creates and deletes the roles of an event, and parses the fields of a new one
 * from a request body. Permissions are stored as one integer of combined bits: parsing folds
 * capability names into it, and writing JSON unfolds it again. find_role is the shared lookup that
 * invitations and member changes also go through, so its match on the event keeps one event's
 * roles out of another's team. Creating and deleting check first and write afterwards, in separate
 * statements.
 */
#include "team/roles.hpp"

#include <fmt/format.h>

#include "social/post_text.hpp"

namespace tavelo::team {
namespace {

// More roles than this is a list nobody reads; a handful covers every team we know of.
constexpr std::int64_t max_roles_per_event = 30;
constexpr std::size_t max_role_name_chars = 50;

// The five columns stand in the same order as the first five of roles_sql, so role_json can read a
// row from either query.
constexpr std::string_view one_role_sql =
    "SELECT id, name, permissions, is_default, for_owner FROM event_roles WHERE event_id = $1 AND id = $2";
constexpr std::string_view roles_sql =
    "SELECT r.id, r.name, r.permissions, r.is_default, r.for_owner,"
    " (SELECT COUNT(*) FROM event_members m WHERE m.role_id = r.id) FROM event_roles r"
    " WHERE r.event_id = $1 ORDER BY r.id";
constexpr std::string_view count_roles_sql = "SELECT COUNT(*) FROM event_roles WHERE event_id = $1";
// Both sides are lowered, so "Editor" is refused when the event already has "editor".
constexpr std::string_view role_named_sql = "SELECT 1 FROM event_roles WHERE event_id = $1 AND lower(name) = lower($2)";
// is_default and for_owner are fixed at 0, so a role created through a request can be neither.
constexpr std::string_view insert_role_sql =
    "INSERT INTO event_roles (event_id, name, permissions, is_default, for_owner, created_at)"
    " VALUES ($1, $2, $3, 0, 0, $4) RETURNING id";
// One row comes back with two numbers, members first and open invitations second. Answered or
// cancelled invitations are left out and do not block a deletion.
constexpr std::string_view role_holders_sql =
    "SELECT (SELECT COUNT(*) FROM event_members WHERE role_id = $1),"
    " (SELECT COUNT(*) FROM event_invitations WHERE role_id = $1 AND status = 'pending')";
constexpr std::string_view delete_role_sql = "DELETE FROM event_roles WHERE event_id = $1 AND id = $2";

// The member count is a parameter because only roles_sql selects it; a row from one_role_sql has
// no column 5.
nlohmann::json role_json(const store::row& r, std::int64_t member_count) {
  nlohmann::json permissions = nlohmann::json::array();
  for (auto& key : events::permission_keys(r.integer(2))) permissions.push_back(key);
  return {
      {"id", r.integer(0)},        {"name", r.text(1)},           {"permissions", std::move(permissions)},
      {"isDefault", r.boolean(3)}, {"isOwnerRole", r.boolean(4)}, {"memberCount", member_count},
  };
}

}  // namespace

result<role> find_role(store::connection& conn, std::int64_t event_id, std::int64_t role_id) {
  auto rows = conn.query(one_role_sql, {event_id, role_id});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return fail(status::not_found, fmt::format("Role {} not found", role_id));
  const auto& r = rows->first();
  // The fields are filled by position, so the column order of one_role_sql must match the order in
  // which role declares them.
  return role{r.integer(0), r.text(1), r.integer(2), r.boolean(3), r.boolean(4)};
}

result<nlohmann::json> list_roles(store::connection& conn, std::int64_t event_id) {
  auto rows = conn.query(roles_sql, {event_id});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(role_json(r, r.integer(5)));
  return list;
}

result<role_fields> parse_role_fields(const nlohmann::json& body) {
  role_fields out;
  auto name = social::trimmed_text_field(body, "name", max_role_name_chars);
  if (!name) return std::unexpected(name.error());
  out.name = std::move(*name);
  // A missing or null list is accepted and leaves the permissions as role_fields starts them,
  // while an unknown name further down rejects the whole request.
  if (auto list = body.find("permissions"); list != body.end() && !list->is_null()) {
    if (!list->is_array()) return fail(status::bad_request, "Field 'permissions' must be a list of capability names");
    for (const auto& item : *list) {
      // An item that is not a string, such as 7, ends in the same error as an unknown name.
      auto what = item.is_string() ? events::capability_named(item.get<std::string>()) : std::nullopt;
      if (!what) return fail(status::bad_request, "Field 'permissions' names an unknown capability");
      // Combining with OR makes the order of the names irrelevant, and naming a capability twice
      // changes nothing.
      out.permissions |= events::permission_of(*what);
    }
  }
  return out;
}

result<nlohmann::json> create_role(store::connection& conn, std::int64_t event_id, const role_fields& fields,
                                   std::int64_t now_ms) {
  auto roles = conn.query(count_roles_sql, {event_id});
  if (!roles) return std::unexpected(roles.error());
  // The count covers the event's roles of every kind, the owner's included. At 29 one more is
  // allowed, at 30 it is refused.
  if (roles->first().integer(0) >= max_roles_per_event) {
    return fail(status::conflict, fmt::format("An event has at most {} roles", max_roles_per_event));
  }
  auto taken = conn.query(role_named_sql, {event_id, fields.name});
  if (!taken) return std::unexpected(taken.error());
  if (!taken->empty()) return fail(status::conflict, fmt::format("A role named \"{}\" already exists", fields.name));
  auto inserted = conn.query(insert_role_sql, {event_id, fields.name, fields.permissions, now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  auto rows = conn.query(one_role_sql, {event_id, inserted->first().integer(0)});
  if (!rows) return std::unexpected(rows.error());
  // Nobody can hold a role that was inserted a moment ago, so the count is given as 0 without a
  // query.
  return role_json(rows->first(), 0);
}

result<void> delete_role(store::connection& conn, std::int64_t event_id, std::int64_t role_id) {
  // This confirms that the role belongs to the event, which matters because role_holders_sql
  // filters by role id alone. It also supplies the name for the messages below.
  auto found = find_role(conn, event_id, role_id);
  if (!found) return std::unexpected(found.error());
  auto holders = conn.query(role_holders_sql, {role_id});
  if (!holders) return std::unexpected(holders.error());
  const auto members = holders->first().integer(0);
  const auto invited = holders->first().integer(1);
  // Members are reported before invitations: a role with 2 members and 1 open invitation gives the
  // first message, and the second follows once the members have moved.
  if (members > 0) {
    return fail(status::conflict,
                fmt::format("The role \"{}\" has {} members; give them another role first", found->name, members));
  }
  if (invited > 0) {
    return fail(status::conflict, fmt::format("The role \"{}\" is offered in {} open invitations; cancel them first",
                                              found->name, invited));
  }
  auto deleted = conn.query(delete_role_sql, {event_id, role_id});
  if (!deleted) return std::unexpected(deleted.error());
  return {};
}

}  // namespace tavelo::team
