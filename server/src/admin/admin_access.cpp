#include "admin/admin_access.hpp"

#include "users/user.hpp"

namespace tavelo::admin {

result<void> require_admin(const http::principal& caller) {
  if (!caller.account) return fail(status::forbidden, "Only administrators may do this");
  const auto account = users::from_row(*caller.account);
  if (account.role != "admin" || account.status != "active") {
    return fail(status::forbidden, "Only administrators may do this");
  }
  return {};
}

}  // namespace tavelo::admin
