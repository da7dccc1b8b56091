/*
 * Posts the service's own messages, either inside a caller's transaction or, for event
 * announcements, in one transaction per recipient. An announcement compares the event before and
 * after a change, reads the followers of the owner and of the venue as needed, and sends each
 * person at most one text. All messages end in append_message without a sender id. Errors reach
 * the caller from the two posting functions, while announcing only logs them.
 */
#include "messaging/concierge.hpp"

#include <set>
#include <vector>

#include <fmt/format.h>

#include "messaging/card_tokens.hpp"
#include "messaging/conversations.hpp"
#include "messaging/messages.hpp"

namespace tavelo::messaging {
namespace {

// Publishing stays a request, not a batch job: past this many followers (the newest are told
// first) nobody else hears of it from the concierge.
constexpr std::int64_t max_announcement_recipients = 500;

constexpr std::string_view acknowledgement_text =
    "Thanks for your message! I can't reply to questions yet, but I'll keep you posted here about "
    "events from people and venues you follow.";

constexpr std::string_view followers_sql =
    "SELECT follower_id FROM follows WHERE followee_id = $1 ORDER BY created_at DESC, follower_id DESC LIMIT $2";
constexpr std::string_view venue_followers_sql =
    "SELECT user_id FROM venue_follows WHERE venue_id = $1 ORDER BY created_at DESC, user_id DESC LIMIT $2";

// Everybody signed in may open a public event that left the draft state; a cancelled or finished
// one is nothing to go to.
bool open_to_everyone(const events::event& e) {
  return e.is_public && (e.status == "published" || e.status == "active");
}

// Serves both follower statements, so each must take the followed id as $1 and the row limit as
// $2, and give the follower's id in column 0.
result<std::vector<std::int64_t>> ids(store::connection& conn, std::string_view sql, std::int64_t key) {
  auto rows = conn.query(sql, {key, max_announcement_recipients});
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::int64_t> out;
  for (const auto& r : rows->rows) out.push_back(r.integer(0));
  return out;
}

// The transaction covers both a conversation created on first need and the message in it. A failed
// post returns before the commit.
result<void> tell_one(store::connection& conn, std::int64_t user_id, const std::string& text, std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto posted = post_concierge(conn, user_id, text, now_ms); !posted) return std::unexpected(posted.error());
  return tx->commit();
}

// Takes no error back to the loop, so one failed recipient does not keep the remaining followers
// from being told.
void tell(store::connection& conn, std::int64_t user_id, const std::string& text, std::int64_t now_ms) {
  if (auto told = tell_one(conn, user_id, text, now_ms); !told) {
    fmt::print(stderr, "warning: concierge notice to user {} failed: {}\n", user_id, describe(told.error()));
  }
}

}  // namespace

result<void> post_concierge(store::connection& conn, std::int64_t user_id, const std::string& text,
                            std::int64_t now_ms) {
  auto conversation = ensure_system_conversation(conn, user_id, now_ms);
  if (!conversation) return std::unexpected(conversation.error());
  auto posted = append_message(conn, *conversation, text_message(std::nullopt, text), now_ms);
  if (!posted) return std::unexpected(posted.error());
  return {};
}

result<void> acknowledge(store::connection& conn, std::int64_t conversation_id, std::int64_t now_ms) {
  new_message reply = text_message(std::nullopt, std::string(acknowledgement_text));
  reply.counts_as_unread = false;
  auto posted = append_message(conn, conversation_id, reply, now_ms);
  if (!posted) return std::unexpected(posted.error());
  return {};
}

void announce_event(store::connection& conn, const std::optional<events::event>& before, const events::event& after,
                    std::int64_t now_ms) {
  if (!open_to_everyone(after)) return;
  // A new event that is open counts, and so does a change from a state that was not open, such as
  // draft to published. Published to active does not, because both are open.
  const bool newly_open = !before || !open_to_everyone(*before);
  // Reading before-> is sound only through the order of the tests: it is reached when newly_open
  // is false, which means that before holds an event. Moving an open event from venue 3 to venue 5
  // makes this true and newly_open false, so only the followers of 5 hear of it.
  const bool newly_at_venue = after.venue_id && (newly_open || before->venue_id != after.venue_id);
  // Shared by both loops below. Starting with the owner keeps them from being told of their own
  // event, and whoever follows both owner and venue gets the first text only.
  std::set<std::int64_t> told = {after.owner_id};

  if (newly_open) {
    auto followers = ids(conn, followers_sql, after.owner_id);
    if (!followers) {
      fmt::print(stderr, "warning: concierge could not read followers: {}\n", describe(followers.error()));
    } else {
      const std::string text =
          fmt::format("Someone you follow just published a new event.\n{}\n{}",
                      card_token(card_kind::user, after.owner_id), card_token(card_kind::event, after.id));
      for (const std::int64_t id : *followers) {
        // The id is recorded before the notice is tried, so a person whose first notice failed is
        // not tried again as a venue follower.
        if (told.insert(id).second) tell(conn, id, text, now_ms);
      }
    }
  }
  if (newly_at_venue) {
    auto followers = ids(conn, venue_followers_sql, *after.venue_id);
    if (!followers) {
      fmt::print(stderr, "warning: concierge could not read venue followers: {}\n", describe(followers.error()));
    } else {
      const std::string text =
          fmt::format("A venue you follow just listed a new event.\n{}\n{}",
                      card_token(card_kind::venue, *after.venue_id), card_token(card_kind::event, after.id));
      for (const std::int64_t id : *followers) {
        if (told.insert(id).second) tell(conn, id, text, now_ms);
      }
    }
  }
}

}  // namespace tavelo::messaging
