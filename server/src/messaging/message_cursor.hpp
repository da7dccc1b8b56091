#pragma once
// The place a page of messages ended, handed to the client as an opaque text. It names the last
// message read by its time and id, so the next page starts strictly after it however many messages
// arrive meanwhile: new ones are always newer than anything already paged past.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tavelo::messaging {

struct message_cursor {
  std::int64_t created_at = 0;
  std::int64_t id = 0;
};

std::string encode_cursor(const message_cursor& at);
// 400 for anything this server did not hand out.
result<message_cursor> decode_cursor(std::string_view text);

}  // namespace tavelo::messaging
