#pragma once
// Who is reading: the signed-in caller, and whether they administer the platform (administrators
// see and may delete every post).
#include <cstdint>

#include "http/message.hpp"

namespace tavelo::social {

struct viewer {
  std::int64_t user_id = 0;
  bool is_admin = false;
};

viewer viewer_of(const http::principal& caller);

}  // namespace tavelo::social
