/*
 * Fills the organiser's inbox with conversations built from the other users with the lowest ids.
 * seed_messages picks the people and bundles them with the connection in seeding; fill then works
 * in a fixed order: the long conversation, direct ones, groups, read marks, pins and last the
 * concierge notes. Messages are written inside in_transaction, while conversations are opened,
 * marked read and pinned outside it, so a failure midway leaves the earlier conversations in
 * place. People are addressed by position, so the indexes in fill, groups and concierge must fit
 * the number picked.
 */
#include "demo/message_seed.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "messaging/card_tokens.hpp"
#include "messaging/concierge.hpp"
#include "messaging/conversations.hpp"
#include "messaging/messages.hpp"
#include "messaging/voice_sample.hpp"
#include "uploads/image_check.hpp"
#include "uploads/storage_keys.hpp"

namespace tavelo::demo {
namespace {

using messaging::card_kind;
using messaging::card_token;
using messaging::new_message;

constexpr std::int64_t minute_ms = 60'000;
constexpr std::int64_t hour_ms = 60 * minute_ms;
constexpr std::int64_t day_ms = 24 * hour_ms;

constexpr std::size_t direct_conversations = 9;
// Enough for several pages of 50, so "Load older messages" has work to do.
constexpr int long_conversation_messages = 320;
constexpr int photo_width_px = 640;
constexpr int photo_height_px = 480;

constexpr std::string_view people_sql = "SELECT id FROM users WHERE id <> $1 AND role = 'user' ORDER BY id LIMIT $2";
// A max_capacity of 0 counts as unlimited here; otherwise the event must still have room. The
// latest start comes first.
constexpr std::string_view public_events_sql =
    "SELECT id FROM events WHERE owner_id = $1 AND is_public = 1 AND status IN ('published', 'active')"
    " AND (max_capacity = 0 OR attendee_count < max_capacity) ORDER BY start_at DESC LIMIT 3";
constexpr std::string_view venues_sql = "SELECT id FROM venues WHERE owner_id = $1 ORDER BY id LIMIT 2";

// Eighteen lines, a multiple of the three-turn cycle in converse, so a given line is always spoken
// by the same side: "Are we still on for Friday?" by the organiser, the reply by someone else. A
// count not divisible by three would break that.
constexpr std::string_view chatter[] = {
    "Are we still on for Friday?",
    "Yes! Doors at 8, first set at 9.",
    "Can I bring two friends?",
    "Of course, I'll add them to the list.",
    "The sound check went great today.",
    "Love the new flyer, who made it?",
    "Parking is behind the venue, entrance on 5th.",
    "Sold out the early-bird tier already!",
    "Do you need more door staff?",
    "Running 10 minutes late, sorry.",
    "The DJ wants to extend the set by half an hour.",
    "Sending the guest list over now.",
    "Thanks again for last night, it was amazing.",
    "What time should the caterers arrive?",
    "Let's do a quick call tomorrow morning.",
    "Photos from the rooftop are up.",
    "Can we move the start to 7:30?",
    "Perfect, see you there!",
};

struct group_plan {
  std::string_view name;
  std::size_t first_member;  // index into the people picked
  std::size_t members;
};
// The ranges cover positions 1 to 4, 4 to 6 and 6 to 10, so persons 4 and 6 each sit in two
// groups. Position 0 is used for the long conversation, 11 for a concierge note and 12 onwards for
// the direct ones.
constexpr group_plan groups[] = {
    {"Rooftop crew", 1, 4},
    {"Friday door team", 4, 3},
    {"Jazz night planning", 6, 5},
};

// conn and pictures are references, so the lease and the picture store must outlive this object.
struct seeding {
  store::connection& conn;
  const picture_store& pictures;
  std::int64_t organiser;
  std::vector<std::int64_t> people;
};

result<std::vector<std::int64_t>> ids(store::connection& conn, std::string_view sql,
                                      std::initializer_list<store::value> params) {
  auto rows = conn.query(sql, params);
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::int64_t> out;
  for (const auto& r : rows->rows) out.push_back(r.integer(0));
  return out;
}

// Each conversation's messages go in one transaction: one commit instead of one per statement.
template <class Fn>
result<void> in_transaction(store::connection& conn, Fn&& fn) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  if (auto done = fn(); !done) return done;
  return tx->commit();
}

result<std::string> store_photo(const picture_store& where, std::uint64_t seed) {
  auto prepared = uploads::prepare_from_pixels(draw_scene(seed, photo_width_px, photo_height_px));
  if (!prepared) return std::unexpected(prepared.error());
  const std::string key = uploads::new_storage_key(prepared->kept.extension);
  // The file goes into storage before its URL is handed back, so no message is written for a
  // picture whose put failed.
  if (auto stored = where.storage.put(key, prepared->kept.bytes, prepared->kept.media_type); !stored) {
    return std::unexpected(stored.error());
  }
  return where.urls.uploaded_file(key);
}

result<void> say(seeding& s, std::int64_t conversation, std::optional<std::int64_t> sender, const std::string& text,
                 std::int64_t at) {
  auto posted = messaging::append_message(s.conn, conversation, messaging::text_message(sender, text), at);
  if (!posted) return std::unexpected(posted.error());
  return {};
}

// Alternating turns between the organiser and the others, one message every `gap_ms`.
result<void> converse(seeding& s, std::int64_t conversation, const std::vector<std::int64_t>& others, int count,
                      std::int64_t start, std::int64_t gap_ms, std::size_t offset) {
  for (int i = 0; i < count; ++i) {
    // offset shifts both speaker and line: with 1, a conversation opens on the second chatter
    // line, spoken by someone other than the organiser.
    const auto turn = static_cast<std::size_t>(i) + offset;
    // Turns 0, 3, 6 and so on fall to the organiser and the two between to the others, picked by
    // the same counter. others must not be empty, as its size is a divisor.
    const std::int64_t sender = turn % 3 == 0 ? s.organiser : others[turn % others.size()];
    // Runs of two or three from one side read like a real chat.
    if (auto said = say(s, conversation, sender, std::string(chatter[turn % std::size(chatter)]), start + i * gap_ms);
        !said) {
      return said;
    }
  }
  return {};
}

result<std::int64_t> open(seeding& s, std::vector<std::int64_t> members, std::optional<std::string> name,
                          std::int64_t at) {
  return messaging::create_conversation(s.conn, s.organiser, std::move(members), name, at);
}

result<void> media_messages(seeding& s, std::int64_t conversation, std::int64_t sender, std::int64_t at) {
  // The time moves on after each message: photos at 0 and 2 minutes from the given start, voice
  // messages at 4 and 7, the closing text at 10.
  for (std::uint64_t design : {3u, 7u}) {
    auto url = store_photo(s.pictures, design);
    if (!url) return std::unexpected(url.error());
    new_message photo;
    photo.sender_id = sender;
    photo.type = "image";
    photo.media_url = *url;
    if (auto posted = messaging::append_message(s.conn, conversation, photo, at); !posted) {
      return std::unexpected(posted.error());
    }
    at += 2 * minute_ms;
  }
  // Lengths in tenths of a second: 126 becomes 12,600 ms and comes from the other person, 48
  // becomes 4,800 ms and comes from the organiser. The same value picks the sample path, so
  // duration and file stay in step.
  for (std::int64_t tenths : {126, 48}) {
    new_message voice;
    voice.sender_id = tenths == 126 ? sender : s.organiser;
    voice.type = "voice";
    voice.media_url = s.pictures.urls.base() + messaging::voice_sample_path(tenths);
    voice.duration_ms = tenths * 100;
    if (auto posted = messaging::append_message(s.conn, conversation, voice, at); !posted) {
      return std::unexpected(posted.error());
    }
    at += 3 * minute_ms;
  }
  return say(s, conversation, sender, "Those are from last night, the crowd was incredible!", at);
}

result<void> concierge(seeding& s, std::int64_t now_ms) {
  auto events = ids(s.conn, public_events_sql, {s.organiser});
  if (!events) return std::unexpected(events.error());
  auto venues = ids(s.conn, venues_sql, {s.organiser});
  if (!venues) return std::unexpected(venues.error());
  std::vector<std::string> notes;
  if (!events->empty()) {
    notes.push_back(fmt::format("A friend shared an event you might like.\n{}\n{}",
                                card_token(card_kind::user, s.people[1]), card_token(card_kind::event, (*events)[0])));
  }
  // Needs two events, because the first one is already used in the note above.
  if (!venues->empty() && events->size() > 1) {
    notes.push_back(fmt::format("A venue you follow just listed a new event.\n{}\n{}",
                                card_token(card_kind::venue, (*venues)[0]),
                                card_token(card_kind::event, (*events)[1])));
  }
  notes.push_back(fmt::format("People you may know just joined Tavelo:\n{}\n{}",
                              card_token(card_kind::user, s.people[10]), card_token(card_kind::user, s.people[11])));
  // Times follow the notes actually made: three land 5, 4 and 3 hours before now, a lone one 5
  // hours before.
  std::int64_t at = now_ms - 5 * hour_ms;
  for (const auto& note : notes) {
    if (auto posted = messaging::post_concierge(s.conn, s.organiser, note, at); !posted) return posted;
    at += hour_ms;
  }
  return {};
}

result<void> fill(seeding& s, std::int64_t now_ms) {
  // The long one: a co-organiser, a few hundred messages over the last ten days.
  auto longest = open(s, {s.people[0]}, std::nullopt, now_ms - 11 * day_ms);
  if (!longest) return std::unexpected(longest.error());
  // 864,000,000 ms over 320 messages gives one every 45 minutes.
  const std::int64_t long_gap = 10 * day_ms / long_conversation_messages;
  if (auto done = in_transaction(s.conn,
                                 [&] {
                                   return converse(s, *longest, {s.people[0]}, long_conversation_messages,
                                                   now_ms - 10 * day_ms, long_gap, 0);
                                 });
      !done) {
    return done;
  }
  // Marked read before the media messages are added, so those arrive after the read mark.
  if (auto read = messaging::mark_read(s.conn, *longest, s.organiser); !read) return read;
  if (auto done =
          in_transaction(s.conn, [&] { return media_messages(s, *longest, s.people[0], now_ms - 50 * minute_ms); });
      !done) {
    return done;
  }

  std::vector<std::int64_t> conversations;
  // Starting at 1 puts the partners at positions 12 to 19. Conversation 1 starts 2 days 3 hours
  // ago with 5 messages; number 4 has 11 and number 5 drops back to 3, since i % 5 wraps.
  for (std::size_t i = 1; i < direct_conversations; ++i) {
    const std::int64_t start = now_ms - static_cast<std::int64_t>(i) * 2 * day_ms - 3 * hour_ms;
    auto direct = open(s, {s.people[i + 11]}, std::nullopt, start);
    if (!direct) return std::unexpected(direct.error());
    if (auto done = in_transaction(s.conn,
                                   [&] {
                                     return converse(s, *direct, {s.people[i + 11]}, 3 + static_cast<int>(i % 5) * 2,
                                                     start, 17 * minute_ms, i);
                                   });
        !done) {
      return done;
    }
    conversations.push_back(*direct);
  }
  for (std::size_t g = 0; g < std::size(groups); ++g) {
    const auto& plan = groups[g];
    std::vector<std::int64_t> members(s.people.begin() + static_cast<std::ptrdiff_t>(plan.first_member),
                                      s.people.begin() + static_cast<std::ptrdiff_t>(plan.first_member + plan.members));
    // The three groups start 2 hours short of 3, 6 and 9 days ago and hold 8, 11 and 14 messages.
    const std::int64_t start = now_ms - static_cast<std::int64_t>(g + 1) * 3 * day_ms + 2 * hour_ms;
    // members is copied, not moved, because converse still needs it as the list of speakers.
    auto group = open(s, members, std::string(plan.name), start);
    if (!group) return std::unexpected(group.error());
    if (auto done = in_transaction(
            s.conn,
            [&] { return converse(s, *group, members, 8 + static_cast<int>(g) * 3, start, 9 * minute_ms, g * 5); });
        !done) {
      return done;
    }
    conversations.push_back(*group);
  }

  // Most are read; the newest few keep what arrived since, so the list shows unread badges.
  for (std::size_t i = 3; i < conversations.size(); ++i) {
    if (auto read = messaging::mark_read(s.conn, conversations[i], s.organiser); !read) return read;
  }
  // Position 5 is the sixth direct conversation and the last is the third group; the fixed index
  // relies on at least six entries.
  for (std::int64_t pinned : {conversations[5], conversations.back()}) {
    if (auto done = messaging::set_pinned(s.conn, pinned, s.organiser, true); !done) return done;
  }
  return in_transaction(s.conn, [&] { return concierge(s, now_ms); });
}

}  // namespace

result<void> seed_messages(store::database& db, std::int64_t organiser_id, const picture_store& pictures,
                           std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  // Comes to 21, enough for position 19, the highest that fill reads, and grows with the number of
  // direct conversations.
  constexpr std::int64_t people_needed = 12 + direct_conversations;
  auto people = ids(**conn, people_sql, {organiser_id, people_needed});
  if (!people) return std::unexpected(people.error());
  // A database too small for the whole inbox gets none rather than half of one.
  if (static_cast<std::int64_t>(people->size()) < people_needed) return {};
  seeding s{**conn, pictures, organiser_id, std::move(*people)};
  return fill(s, now_ms);
}

}  // namespace tavelo::demo
