/*
 * Records blasts and lists them. write_blast loads the scope's recipients, renders and measures a
 * body for each one who has not opted out, checks the daily cap under a lock, then stores the
 * blast and one queued row per message. It sends nothing itself; delivery picks up the queued rows
 * later. It must run inside a transaction, because the cap's lock has to last until the new blast
 * is visible to the next check. record_blast supplies that transaction for callers that have none
 * of their own.
 */
#include "blasts/blasts.hpp"

#include <fmt/format.h>

#include "blasts/segments.hpp"
#include "calendar/civil_time.hpp"
#include "http/json_fields.hpp"
#include "text/utf8.hpp"

namespace tavelo::blasts {
namespace {

// The daily cap counts messages over the last 24 hours, whenever the day began for the owner.
constexpr std::int64_t cap_window_ms = calendar::day_ms;
// History shows the latest blasts; older ones stay stored.
constexpr std::int64_t max_blasts_per_list = 50;
// Recipient rows per INSERT: one statement per row would spend a large blast's time on round trips.
constexpr std::size_t recipients_per_insert = 100;
// Values bound per row; the state is a literal in the SQL. It must match the placeholders in both
// INSERT forms and the values pushed in insert_recipients.
constexpr std::size_t recipient_columns = 5;

// Takes the owner's row lock for the rest of the transaction, so two blasts of one owner check
// the cap one after the other (see the rate_keys table).
constexpr std::string_view lock_owner_sql =
    "INSERT INTO rate_keys (rate_key, touched_at) VALUES ($1, $2)"
    " ON CONFLICT (rate_key) DO UPDATE SET touched_at = excluded.touched_at";
// The window is open at its start: a blast made exactly 24 hours ago no longer counts. Opt-outs
// found at delivery lower recipient_count, so they give back room under the cap.
constexpr std::string_view sent_today_sql =
    "SELECT COALESCE(SUM(recipient_count), 0) FROM text_blasts WHERE owner_id = $1 AND created_at > $2";
constexpr std::string_view insert_blast_sql =
    "INSERT INTO text_blasts (owner_id, sent_by, event_id, audience, message, recipient_count, opted_out_count,"
    " segment_count, encoding, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id";
constexpr std::string_view insert_recipient_sql =
    "INSERT INTO blast_recipients (blast_id, owner_id, phone_number, body, due_at, state)"
    " VALUES ($1, $2, $3, $4, $5, 'queued')";

// blast_json reads these columns by position, so a change in their order must be made there too.
// The LEFT JOIN keeps contact blasts, which have no event.
#define TAVELO_BLAST_COLUMNS                                                                                      \
  "SELECT b.id, b.message, b.event_id, e.name, b.audience, b.recipient_count, b.delivered_count, b.failed_count," \
  " b.opted_out_count, b.segment_count, b.encoding, b.created_at FROM text_blasts b"                              \
  " LEFT JOIN events e ON e.id = b.event_id"
constexpr std::string_view owner_blasts_sql =
    TAVELO_BLAST_COLUMNS " WHERE b.owner_id = $1 ORDER BY b.created_at DESC, b.id DESC LIMIT $2";
constexpr std::string_view event_blasts_sql =
    TAVELO_BLAST_COLUMNS " WHERE b.event_id = $1 ORDER BY b.created_at DESC, b.id DESC LIMIT $2";
#undef TAVELO_BLAST_COLUMNS

// The multi-row form of insert_recipient_sql for a full batch; built once, and kept for the
// process's life because prepared statements are cached by their text.
const std::string& batch_insert_sql() {
  static const std::string sql = [] {
    std::string out = "INSERT INTO blast_recipients (blast_id, owner_id, phone_number, body, due_at, state) VALUES ";
    for (std::size_t row = 0; row < recipients_per_insert; ++row) {
      // Placeholders run on across rows: row 0 takes $1 to $5, row 1 starts at p = 5 and takes $6
      // to $10, and the hundredth row ends at $500.
      const std::size_t p = row * recipient_columns;
      out += fmt::format("{}(${}, ${}, ${}, ${}, ${}, 'queued')", row ? ", " : "", p + 1, p + 2, p + 3, p + 4, p + 5);
    }
    return out;
  }();
  return sql;
}

nlohmann::json blast_json(const store::row& r) {
  nlohmann::json audience_filter = nullptr;
  // Only event blasts get a filter text; contact blasts keep null. A missing event name becomes
  // "Event", and a stored code that isn't in the audience table is shown as it is.
  if (!r.is_null(2)) {
    auto who = audience_named(r.text(4));
    audience_filter = fmt::format("{} · {}", r.is_null(3) ? "Event" : r.text(3), who ? label_of(*who) : r.text(4));
  }
  return {{"id", r.integer(0)},
          {"message", r.text(1)},
          {"eventId", r.is_null(2) ? nlohmann::json(nullptr) : nlohmann::json(r.integer(2))},
          {"audience", r.text(4)},
          {"audienceFilter", audience_filter},
          {"recipientCount", r.integer(5)},
          {"deliveredCount", r.integer(6)},
          {"failedCount", r.integer(7)},
          {"optedOutCount", r.integer(8)},
          {"segmentCount", r.integer(9)},
          {"encoding", r.text(10)},
          {"createdAt", calendar::iso_utc(r.integer(11))}};
}

result<void> check_daily_cap(store::connection& conn, std::int64_t owner_id, std::int64_t adding,
                             std::int64_t daily_cap, std::int64_t now_ms) {
  // The lock must come before the sum. A second blast by the same owner waits here until the first
  // transaction ends, and its sum can then include the first blast; the other way round, both
  // could read the old total and pass together.
  auto locked = conn.query(lock_owner_sql, {fmt::format("blasts:{}", owner_id), now_ms});
  if (!locked) return std::unexpected(locked.error());
  auto sent = conn.query(sent_today_sql, {owner_id, now_ms - cap_window_ms});
  if (!sent) return std::unexpected(sent.error());
  const std::int64_t already = sent->first().integer(0);
  // Reaching the cap exactly is allowed: with a cap of 20,000 and 19,950 sent, a blast of 50
  // passes and one of 51 is refused whole. Messages are counted, not segments.
  if (already + adding > daily_cap) {
    return fail(status::too_many_requests,
                fmt::format("Daily limit reached: at most {} text messages a day; {} sent in the last 24 hours, "
                            "this blast needs {}. Nothing was sent.",
                            daily_cap, already, adding));
  }
  return {};
}

struct rendered {
  std::string phone_number;
  std::string body;
};

result<void> insert_recipients(store::connection& conn, std::int64_t blast_id, std::int64_t owner_id,
                               const std::vector<rendered>& rows, std::int64_t now_ms) {
  std::size_t next = 0;
  std::vector<store::value> params;
  params.reserve(recipients_per_insert * recipient_columns);
  // Full batches only: 250 rows make two inserts of 100 and leave 50 for the single-row loop
  // below. Keeping one batch size means just two statement texts, whatever the size of the blast.
  for (; next + recipients_per_insert <= rows.size(); next += recipients_per_insert) {
    params.clear();
    for (std::size_t i = next; i < next + recipients_per_insert; ++i) {
      // The owner is copied to each row so that delivery can check opt-outs without reading the
      // blast. now_ms is the due time, so the message may go out at once.
      params.insert(params.end(), {blast_id, owner_id, rows[i].phone_number, rows[i].body, now_ms});
    }
    if (auto done = conn.query(batch_insert_sql(), params); !done) return std::unexpected(done.error());
  }
  for (; next < rows.size(); ++next) {
    auto done =
        conn.query(insert_recipient_sql, {blast_id, owner_id, rows[next].phone_number, rows[next].body, now_ms});
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

}  // namespace

result<std::string> parse_message(const nlohmann::json& body) {
  auto message = http::required_string(body, "message");
  if (!message) return std::unexpected(message.error());
  const auto first = message->find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return fail(status::bad_request, "Field 'message' must not be blank");
  // A character outside this set was found above, so this search finds one as well and the trimmed
  // length is at least 1.
  const auto last = message->find_last_not_of(" \t\r\n");
  std::string trimmed = message->substr(first, last - first + 1);
  if (text::char_count(trimmed) > max_message_chars) {
    return fail(status::bad_request, fmt::format("Field 'message' must be at most {} characters", max_message_chars));
  }
  return trimmed;
}

result<nlohmann::json> write_blast(store::connection& conn, const new_blast& blast, std::int64_t daily_cap,
                                   std::int64_t now_ms) {
  auto recipients = load_recipients(conn, blast.scope);
  if (!recipients) return std::unexpected(recipients.error());

  std::vector<rendered> rows;
  rows.reserve(recipients->size());
  std::int64_t opted_out = 0;
  std::int64_t segments = 0;
  std::int64_t longest = 0;
  sms_encoding encoding = sms_encoding::gsm7;
  for (const auto& r : *recipients) {
    // Opted-out people are counted but get neither a body nor a row, so they use none of the daily
    // cap.
    if (r.opted_out) {
      ++opted_out;
      continue;
    }
    std::string body = render_message(blast.message, r.values);
    const auto counted = count_segments(body);
    // Bodies differ once names are filled in, so each is measured: bodies of 1, 1 and 2 segments
    // give a total of 4 and a longest of 2. One UCS-2 body marks the whole blast as UCS-2.
    segments += counted.segments;
    longest = std::max(longest, counted.segments);
    if (counted.encoding == sms_encoding::ucs2) encoding = sms_encoding::ucs2;
    rows.push_back({r.phone_number, std::move(body)});
  }
  // Refused before the cap check and the insert, so a blast that reaches nobody leaves no history
  // entry.
  if (rows.empty()) {
    return fail(status::bad_request, opted_out > 0 ? "Everyone in this audience has opted out of text messages"
                                                   : "This audience has nobody with a phone number to text");
  }
  const auto count = static_cast<std::int64_t>(rows.size());
  if (auto capped = check_daily_cap(conn, blast.scope.owner_id, count, daily_cap, now_ms); !capped) {
    return std::unexpected(capped.error());
  }
  const store::value event_id = blast.scope.event_id ? store::value(*blast.scope.event_id) : store::value(nullptr);
  auto inserted = conn.query(insert_blast_sql,
                             {blast.scope.owner_id, blast.sent_by, event_id, std::string(code_of(blast.scope.who)),
                              blast.message, count, opted_out, segments, std::string(name_of(encoding)), now_ms});
  if (!inserted) return std::unexpected(inserted.error());
  const std::int64_t id = inserted->first().integer(0);
  if (auto written = insert_recipients(conn, id, blast.scope.owner_id, rows, now_ms); !written) {
    return std::unexpected(written.error());
  }

  nlohmann::json answer = {{"id", id},
                           {"message", blast.message},
                           {"audience", code_of(blast.scope.who)},
                           {"recipientCount", count},
                           {"optedOutCount", opted_out},
                           {"deliveredCount", 0},
                           {"failedCount", 0},
                           {"segmentCount", segments},
                           {"segmentsPerMessage", longest},
                           {"encoding", name_of(encoding)},
                           {"createdAt", calendar::iso_utc(now_ms)}};
  return answer;
}

result<nlohmann::json> record_blast(store::connection& conn, const new_blast& blast, std::int64_t daily_cap,
                                    std::int64_t now_ms) {
  // Everything from loading the recipients to the last row shares this transaction. A failure
  // returns before the commit, so no blast is committed without its recipients.
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto answer = write_blast(conn, blast, daily_cap, now_ms);
  if (!answer) return answer;
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return answer;
}

result<nlohmann::json> list_blasts(store::connection& conn, std::int64_t owner_id,
                                   std::optional<std::int64_t> event_id) {
  // The event branch ignores owner_id, so callers must have checked access to the event first.
  auto rows = event_id ? conn.query(event_blasts_sql, {*event_id, max_blasts_per_list})
                       : conn.query(owner_blasts_sql, {owner_id, max_blasts_per_list});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(blast_json(r));
  return list;
}

}  // namespace tavelo::blasts
