#pragma once
// Numbers that asked an owner to stop texting them. Replies reach us through the provider's inbound
// webhook; a reply is taken as meant for the owner whose blast last went to that number, as it is
// that message the person answers.
#include <cstdint>
#include <string_view>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::blasts {

enum class reply_kind { stop, start, other };

// Carrier keywords, whatever their case and surrounding spaces ("STOP", "unsubscribe", "START").
reply_kind classify_reply(std::string_view text);

struct reply_effect {
  bool matched_owner = false;  // some blast went to the number
  bool opted_out = false;      // the number is opted out of that owner's blasts now
};

// Records a STOP or clears it on START; other replies change nothing.
result<reply_effect> record_reply(store::connection& conn, std::string_view from, reply_kind kind, std::int64_t now_ms);

}  // namespace tavelo::blasts
