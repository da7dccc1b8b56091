#pragma once
// What a notification says: its title from who acted and how many others joined them, its body
// from the detail the raising domain passed.
#include <cstdint>
#include <string>
#include <string_view>

#include "notifications/notices.hpp"

namespace tavelo::notifications {

struct wording {
  std::string title;
  std::string body;
};

// actor: the display name of the newest person behind the notification (empty for none);
// others: how many further people the notification stands for.
wording word(kind k, std::string_view actor, std::int64_t others, std::string_view detail,
             std::int64_t amount_cents = 0);

// Cents as US dollars with grouped thousands: "$1,234.50".
std::string dollars(std::int64_t cents);

// A person's name as others see it: first and last name, else "@" and the user name, else "Someone".
std::string display_name(std::string_view first_name, std::string_view last_name, std::string_view user_name);

// The first characters of a text quoted in a body, cut at a character boundary with "…".
std::string excerpt(std::string_view text);

}  // namespace tavelo::notifications
