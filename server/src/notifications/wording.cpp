/*
 * Builds the title and body of a notification from its kind, the people behind it and a detail
 * text. word is the centre: it shortens the detail, joins the actor with the count of others, and
 * picks the sentence for the kind. The functions are pure and return new strings, so the same
 * input gives the same text.
 */
#include "notifications/wording.hpp"

#include <fmt/format.h>

namespace tavelo::notifications {
namespace {

// A body is one or two lines under the title in the list.
constexpr std::size_t max_excerpt_bytes = 120;

// "Ana", "Ana and Bo"-style counting is not worth its grammar: one other reads "1 other".
std::string people(std::string_view actor, std::int64_t others) {
  // "Ana" with 3 others becomes "Ana and 3 others"; an empty actor reads "Someone".
  const std::string who = actor.empty() ? std::string("Someone") : std::string(actor);
  if (others <= 0) return who;
  return fmt::format("{} and {} {}", who, others, others == 1 ? "other" : "others");
}

}  // namespace

std::string display_name(std::string_view first_name, std::string_view last_name, std::string_view user_name) {
  std::string name(first_name);
  // The space is added only after a first name, so a last name alone has no leading blank.
  if (!last_name.empty()) name += name.empty() ? std::string(last_name) : " " + std::string(last_name);
  if (!name.empty()) return name;
  if (!user_name.empty()) return "@" + std::string(user_name);
  return "Someone";
}

std::string excerpt(std::string_view text) {
  if (text.size() <= max_excerpt_bytes) return std::string(text);
  // The limit counts bytes, not characters, and the ellipsis comes on top of it. The text is
  // longer than the limit here, so text[cut] is within bounds.
  std::size_t cut = max_excerpt_bytes;
  // Back up to the start of a UTF-8 sequence so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

std::string dollars(std::int64_t cents) {
  const bool negative = cents < 0;
  // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
  // counterpart does not fit the signed type.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string whole = std::to_string(magnitude / 100);
  // Works from the right: "1234567" becomes "1234,567", then "1,234,567".
  for (std::size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, ",");
  return fmt::format("{}${}.{:02}", negative ? "-" : "", whole, magnitude % 100);
}

// Every kind receives all the arguments but uses only what its sentence needs; the amount matters
// to the money kinds alone.
wording word(kind k, std::string_view actor, std::int64_t others, std::string_view detail, std::int64_t amount_cents) {
  const std::string who = people(actor, others);
  const std::string quoted = excerpt(detail);
  switch (k) {
    case kind::follow:
      return {fmt::format("{} started following you", who), ""};
    case kind::team_invitation:
      return {fmt::format("{} invited you to a team", who), quoted.empty()
                                                                ? std::string("Answer in your team invitations")
                                                                : fmt::format("Join the team of {}", quoted)};
    case kind::rsvp:
      return {fmt::format("{} RSVP'd to your event", who), quoted};
    case kind::event_update:
      return {"Event updated", fmt::format("{} has new details", quoted)};
    case kind::order_paid:
      return {"Payment received", fmt::format("{} paid {} for {}", who, dollars(amount_cents), quoted)};
    case kind::payout_paid:
      return {"Payout paid", fmt::format("{} is on its way to your bank account", dollars(amount_cents))};
    case kind::payout_failed:
      return {"Payout failed",
              fmt::format("{} could not be paid out{}{}", dollars(amount_cents), quoted.empty() ? "" : ": ", quoted)};
    case kind::like:
      return {fmt::format("{} liked your post", who), quoted};
    case kind::comment:
      return {fmt::format("{} commented on your post", who), quoted};
    case kind::chat:
      // others counts people, not messages, so three messages from Ana alone still read "New
      // message from Ana".
      return {others > 0 ? fmt::format("New messages from {}", who) : fmt::format("New message from {}", who), quoted};
  }
  return {"Notification", quoted};
}

}  // namespace tavelo::notifications
