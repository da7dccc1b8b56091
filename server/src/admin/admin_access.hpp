#pragma once
// Who may use the administration console: signed-in users whose role is "admin", as the bearer
// check read the role with the token on this very request (a role taken away a moment ago counts).
#include <cstdint>

#include "core/error.hpp"
#include "http/message.hpp"
#include "store/database.hpp"

namespace tavelo::admin {

// 403 for anybody else.
result<void> require_admin(const http::principal& caller);

// The same rule inside a change's write transaction, on the actor's row as it is now. The row is
// locked first, so that a demotion or a block either commits before the check (which sees it) or
// waits until the change has committed: an administrator demoted while acting changes nothing.
result<void> lock_admin(store::connection& conn, std::int64_t actor_id);

}  // namespace tavelo::admin
