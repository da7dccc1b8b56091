#pragma once
// Cards in concierge texts: [EVENT:12], [VENUE:3] and [USER:7] name a record that the interface
// shows as a small live card. Only upper-case kinds and decimal ids are tokens.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelo::messaging {

enum class card_kind { event, venue, user };

std::string card_token(card_kind kind, std::int64_t id);

// The text with its tokens taken out and the blanks they leave behind collapsed, for a preview.
std::string without_card_tokens(std::string_view text);

}  // namespace tavelo::messaging
