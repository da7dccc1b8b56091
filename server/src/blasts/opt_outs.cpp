/*
 * Sorts an inbound reply into stop, start or other, then applies it to the opt-out table for one
 * owner. The owner is looked up from the newest recipient row for the number, so the same word can
 * affect different owners as later blasts go out. Lookup, change and the final check share one
 * transaction, and nothing is committed when a step fails.
 */
#include "blasts/opt_outs.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tavelo::blasts {
namespace {

constexpr std::array<std::string_view, 6> stop_words = {"STOP", "STOPALL", "UNSUBSCRIBE", "CANCEL", "END", "QUIT"};
constexpr std::array<std::string_view, 3> start_words = {"START", "UNSTOP", "YES"};
// A keyword reply is a word; anything longer is a conversation and changes nothing.
constexpr std::size_t max_keyword_chars = 20;

constexpr std::string_view last_owner_sql =
    "SELECT owner_id FROM blast_recipients WHERE phone_number = $1 ORDER BY id DESC LIMIT 1";
constexpr std::string_view opt_out_sql =
    "INSERT INTO sms_opt_outs (owner_id, phone_number, created_at) VALUES ($1, $2, $3)"
    " ON CONFLICT (owner_id, phone_number) DO NOTHING";
constexpr std::string_view opt_in_sql = "DELETE FROM sms_opt_outs WHERE owner_id = $1 AND phone_number = $2";
constexpr std::string_view is_opted_out_sql =
    "SELECT COUNT(*) FROM sms_opt_outs WHERE owner_id = $1 AND phone_number = $2";

}  // namespace

reply_kind classify_reply(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return reply_kind::other;
  // Trailing dots and exclamation marks are trimmed too, so "Stop!" counts as STOP, while "stop
  // it" stays whole and matches nothing.
  const auto last = text.find_last_not_of(" \t\r\n.!");
  if (last < first || last - first + 1 > max_keyword_chars) return reply_kind::other;
  std::string word(text.substr(first, last - first + 1));
  // The cast to unsigned char matters: toupper is undefined for negative values, which UTF-8 bytes
  // can be where char is signed.
  std::ranges::transform(word, word.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (std::ranges::find(stop_words, word) != stop_words.end()) return reply_kind::stop;
  if (std::ranges::find(start_words, word) != start_words.end()) return reply_kind::start;
  return reply_kind::other;
}

result<reply_effect> record_reply(store::connection& conn, std::string_view from, reply_kind kind,
                                  std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto owner = conn.query(last_owner_sql, {std::string(from)});
  if (!owner) return std::unexpected(owner.error());
  // A number no blast went to has no owner to opt out from, so both flags stay false.
  if (owner->empty()) return reply_effect{};
  const std::int64_t owner_id = owner->first().integer(0);
  if (kind == reply_kind::stop) {
    // A repeated STOP hits the conflict clause and keeps the first row with its original time.
    if (auto done = conn.query(opt_out_sql, {owner_id, std::string(from), now_ms}); !done) {
      return std::unexpected(done.error());
    }
  } else if (kind == reply_kind::start) {
    if (auto done = conn.query(opt_in_sql, {owner_id, std::string(from)}); !done) return std::unexpected(done.error());
  }
  // Read inside the transaction, this sees the change just made; for any other reply it reports
  // the state as it already was.
  auto still = conn.query(is_opted_out_sql, {owner_id, std::string(from)});
  if (!still) return std::unexpected(still.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return reply_effect{true, still->first().integer(0) > 0};
}

}  // namespace tavelo::blasts
