#include "admin/admin_access.hpp"

#include "users/user.hpp"

namespace tavelo::admin {
namespace {

// A write that changes nothing, for the row lock and the row as it is after any change before it.
constexpr std::string_view lock_actor_sql = "UPDATE users SET role = role WHERE id = $1 RETURNING role, status";

result<void> refused() { return fail(status::forbidden, "Only administrators may do this"); }

}  // namespace

result<void> require_admin(const http::principal& caller) {
  if (!caller.account) return refused();
  const auto account = users::from_row(*caller.account);
  if (account.role != "admin" || account.status != "active") return refused();
  return {};
}

result<void> lock_admin(store::connection& conn, std::int64_t actor_id) {
  auto actor = conn.query(lock_actor_sql, {actor_id});
  if (!actor) return std::unexpected(actor.error());
  if (actor->empty() || actor->first().text(0) != "admin" || actor->first().text(1) != "active") return refused();
  return {};
}

}  // namespace tavelo::admin
