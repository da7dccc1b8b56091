#pragma once
// Raising notifications. Every domain that tells a user about something calls raise() inside the
// transaction of its own action, so a rolled-back action leaves no notification behind and a
// committed one always has its notification. The module owns the wording, the grouping of bursts
// ("Ana and 12 others liked your post") and the unread counter.
//
// A new domain hooks in with one call after its write, before its commit:
//   notifications::raise(conn, {.type = notifications::kind::payout_paid, .recipient_id = owner,
//                               .about = {notifications::subject_kind::payout, payout_id},
//                               .amount_cents = 12000}, now_ms);
// and, if it needs a new kind, adds it to `kind`, to the wording in wording.cpp and to the grouping
// rules in notices.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::notifications {

enum class kind {
  follow,
  team_invitation,
  rsvp,
  event_update,
  order_paid,
  payout_paid,
  payout_failed,
  like,
  comment,
  chat,
};

// What a notification is about, so that the interface can open it.
enum class subject_kind { user, post, event, conversation, order, payout, invitation };

struct subject {
  subject_kind kind = subject_kind::user;
  std::int64_t id = 0;
};

struct notice {
  kind type = kind::follow;
  std::int64_t recipient_id = 0;
  // Who did it, when a person did; nobody is told about their own action.
  std::optional<std::int64_t> actor_id;
  subject about;
  // The name or text the wording quotes: the event's name, the comment or message, an amount.
  std::string detail;
  // The money a payment or payout moved, in cents.
  std::int64_t amount_cents = 0;
};

// The type word the interface reads ("follow", "payment", ...).
std::string_view type_word(kind k);
std::string_view subject_word(subject_kind k);

// Inside the caller's transaction. Repeats of a once-per-person kind (a like, a follow, an RSVP)
// by the same person about the same thing raise nothing new; bursts of a grouped kind while the
// newest is unread update that one notification instead of adding rows.
result<void> raise(store::connection& conn, const notice& n, std::int64_t now_ms);

// The same notice to every guest who is going to the event (an event update), in a few statements
// whatever the guest count; the actor is left out.
result<void> raise_to_event_guests(store::connection& conn, std::int64_t event_id, const notice& n,
                                   std::int64_t now_ms);

// The same notice to every present member of a conversation but the actor (a chat message).
result<void> raise_to_conversation_members(store::connection& conn, std::int64_t conversation_id, const notice& n,
                                           std::int64_t now_ms);

}  // namespace tavelo::notifications
