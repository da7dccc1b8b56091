#pragma once
// Who may use the administration console: signed-in users whose role is "admin", as the bearer
// check read the role with the token on this very request (a role taken away a moment ago counts).
#include "core/error.hpp"
#include "http/message.hpp"

namespace tavelo::admin {

// 403 for anybody else.
result<void> require_admin(const http::principal& caller);

}  // namespace tavelo::admin
