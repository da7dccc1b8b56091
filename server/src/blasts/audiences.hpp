#pragma once
// Who a blast goes to. A cross-event blast goes to all of the owner's contacts; an event blast to
// part of the event's guest list, named by an audience code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blasts/message_template.hpp"
#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::blasts {

enum class audience {
  all,             // everyone on the list who has not cancelled or been turned away
  checked_in,      // admitted at the door
  not_checked_in,  // expected but not (yet) admitted
  waitlist,        // asked to join a full event
};

std::optional<audience> audience_named(std::string_view code);
std::string_view code_of(audience who);
std::string_view label_of(audience who);
// 400 naming the field and the codes there are.
result<audience> parse_audience(std::optional<std::string> code);

// The people a blast reaches: the owner's contacts when event_id is empty.
struct blast_scope {
  std::int64_t owner_id = 0;
  std::optional<std::int64_t> event_id;
  audience who = audience::all;
};

struct recipient {
  std::string phone_number;
  recipient_values values;
  bool opted_out = false;
};

// One entry per phone number, in a stable order.
result<std::vector<recipient>> load_recipients(store::connection& conn, const blast_scope& scope);

struct recipient_tally {
  std::int64_t reachable = 0;
  std::int64_t opted_out = 0;
};
result<recipient_tally> count_recipients(store::connection& conn, const blast_scope& scope);

}  // namespace tavelo::blasts
