#include "social/viewer.hpp"

#include "users/user.hpp"

namespace tavelo::social {

viewer viewer_of(const http::principal& caller) {
  // The bearer check reads the caller's record with the token; without it nobody is an administrator.
  const bool admin = caller.account && users::from_row(*caller.account).role == "admin";
  return {caller.user_id, admin};
}

}  // namespace tavelo::social
