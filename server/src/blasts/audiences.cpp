/*
 * Turns a blast's scope into the people it reaches, either as full rows to render messages for or
 * as a head count. With an event id the audience picks one of four guest-list queries; without one
 * the owner's contacts are read and the audience is not looked at. Both paths flag numbers that
 * opted out of this owner's messages instead of dropping them, so callers can report how many were
 * left out. The enum's numeric values index the name table and both query arrays, so all of these
 * must keep the same order.
 */
#include "blasts/audiences.hpp"

#include <unordered_set>

#include <fmt/format.h>

namespace tavelo::blasts {
namespace {

struct audience_entry {
  audience who;
  std::string_view code;
  std::string_view label;
};
// Entry n must describe the enumerator with value n, because code_of and label_of index this table
// directly. A new audience needs a row here and in both query arrays below, at the same position.
constexpr audience_entry audiences[] = {
    {audience::all, "all", "All attendees"},
    {audience::checked_in, "checked_in", "Checked in"},
    {audience::not_checked_in, "not_checked_in", "Not checked in"},
    {audience::waitlist, "waitlist", "Waitlist"},
};

// Takes the SQL expression for the phone column, so contacts and guests share one opt-out test. It
// reads the owner from $1, which is why the queries using it bind the owner first. An opt-out from
// one owner leaves other owners unaffected.
#define TAVELO_OPTED_OUT_FOR(phone)                                                                   \
  " CASE WHEN EXISTS (SELECT 1 FROM sms_opt_outs o WHERE o.owner_id = $1 AND o.phone_number = " phone \
  ")"                                                                                                 \
  " THEN 1 ELSE 0 END"
#define TAVELO_OPTED_OUT TAVELO_OPTED_OUT_FOR("u.phone_number")
// People who came to the owner's events, with the event of this owner each joined last (by
// start) for {event_name} and {event_date}; then the contacts the owner imported, who have no
// event here. A number in both lists is kept once, as the person who came.
constexpr std::string_view contact_recipients_sql =
    "SELECT u.phone_number, COALESCE(u.first_name, ''), COALESCE(u.last_name, ''), COALESCE(e.name, ''),"
    " e.start_at," TAVELO_OPTED_OUT ", 0, c.user_id"
    " FROM owner_contacts c JOIN users u ON u.id = c.user_id"
    " LEFT JOIN events e ON e.id = (SELECT a.event_id FROM attendees a JOIN events le ON le.id = a.event_id"
    "   WHERE a.user_id = c.user_id AND le.owner_id = c.owner_id ORDER BY le.start_at DESC, le.id DESC LIMIT 1)"
    " WHERE c.owner_id = $1 AND u.phone_number <> ''"
    " UNION ALL SELECT i.phone_number, COALESCE(i.first_name, ''), COALESCE(i.last_name, ''), '', NULL,"
    TAVELO_OPTED_OUT_FOR("i.phone_number") ", 1, i.id FROM imported_contacts i"
    " WHERE i.owner_id = $1 AND i.phone_number IS NOT NULL AND i.phone_number <> ''"
    " ORDER BY 7, 8";
// UNION, unlike UNION ALL, merges a number found in both lists into one row: the flag depends only
// on the owner and the number, so both copies are equal. SUM over no rows is NULL, hence the
// COALESCE to 0.
constexpr std::string_view contact_count_sql =
    "SELECT COUNT(*), COALESCE(SUM(opted), 0) FROM ("
    "SELECT u.phone_number AS phone," TAVELO_OPTED_OUT " AS opted FROM owner_contacts c JOIN users u ON u.id = c.user_id"
    " WHERE c.owner_id = $1 AND u.phone_number <> ''"
    " UNION SELECT i.phone_number," TAVELO_OPTED_OUT_FOR("i.phone_number") " FROM imported_contacts i"
    " WHERE i.owner_id = $1 AND i.phone_number IS NOT NULL AND i.phone_number <> '') reachable";

#define TAVELO_ATTENDEE_ROWS                                                                                           \
  "SELECT u.phone_number, COALESCE(u.first_name, ''), COALESCE(u.last_name, ''), e.name, e.start_at," TAVELO_OPTED_OUT \
  " FROM attendees a JOIN users u ON u.id = a.user_id JOIN events e ON e.id = a.event_id"                              \
  " WHERE a.event_id = $2 AND u.phone_number <> '' AND "
#define TAVELO_ATTENDEE_COUNT                               \
  "SELECT COUNT(*), COALESCE(SUM(" TAVELO_OPTED_OUT         \
  "), 0) FROM attendees a JOIN users u ON u.id = a.user_id" \
  " WHERE a.event_id = $2 AND u.phone_number <> '' AND "
// Waitlisted guests ('requested') pass this test too, so this audience overlaps with the three
// narrower ones.
#define TAVELO_ALL "a.status NOT IN ('rejected', 'cancelled_attendee')"
#define TAVELO_CHECKED_IN "a.status = 'checked_in'"
#define TAVELO_NOT_CHECKED_IN "a.status IN ('signed_up', 'confirmed', 'verified', 'pending', 'no_show')"
#define TAVELO_WAITLIST "a.status = 'requested'"
constexpr std::string_view attendee_rows_sql[] = {
    TAVELO_ATTENDEE_ROWS TAVELO_ALL " ORDER BY a.id",
    TAVELO_ATTENDEE_ROWS TAVELO_CHECKED_IN " ORDER BY a.id",
    TAVELO_ATTENDEE_ROWS TAVELO_NOT_CHECKED_IN " ORDER BY a.id",
    TAVELO_ATTENDEE_ROWS TAVELO_WAITLIST " ORDER BY a.id",
};
constexpr std::string_view attendee_count_sql[] = {
    TAVELO_ATTENDEE_COUNT TAVELO_ALL,
    TAVELO_ATTENDEE_COUNT TAVELO_CHECKED_IN,
    TAVELO_ATTENDEE_COUNT TAVELO_NOT_CHECKED_IN,
    TAVELO_ATTENDEE_COUNT TAVELO_WAITLIST,
};
#undef TAVELO_OPTED_OUT
#undef TAVELO_OPTED_OUT_FOR
#undef TAVELO_ATTENDEE_ROWS
#undef TAVELO_ATTENDEE_COUNT
#undef TAVELO_ALL
#undef TAVELO_CHECKED_IN
#undef TAVELO_NOT_CHECKED_IN
#undef TAVELO_WAITLIST

std::size_t index_of(audience who) { return static_cast<std::size_t>(who); }

}  // namespace

std::optional<audience> audience_named(std::string_view code) {
  for (const auto& a : audiences) {
    if (a.code == code) return a.who;
  }
  return std::nullopt;
}

std::string_view code_of(audience who) { return audiences[index_of(who)].code; }
std::string_view label_of(audience who) { return audiences[index_of(who)].label; }

// A missing code means the whole list, while an unknown one is an error, so a typo can't widen a
// blast to everyone.
result<audience> parse_audience(std::optional<std::string> code) {
  if (!code) return audience::all;
  if (auto who = audience_named(*code)) return *who;
  std::string known;
  for (const auto& a : audiences) known += fmt::format("{}'{}'", known.empty() ? "" : ", ", a.code);
  return fail(status::bad_request, fmt::format("Unknown audience: 'audience' must be one of {}", known));
}

result<std::vector<recipient>> load_recipients(store::connection& conn, const blast_scope& scope) {
  auto rows = scope.event_id ? conn.query(attendee_rows_sql[index_of(scope.who)], {scope.owner_id, *scope.event_id})
                             : conn.query(contact_recipients_sql, {scope.owner_id});
  if (!rows) return std::unexpected(rows.error());
  std::vector<recipient> out;
  out.reserve(rows->rows.size());
  std::unordered_set<std::string> seen;
  for (const auto& r : rows->rows) {
    // The first row for a number wins. The contacts query sorts people who came (0) before
    // imported ones (1), so a number in both lists keeps the name and event of the person who
    // came.
    if (!seen.insert(r.text(0)).second) continue;
    recipient_values values{r.text(1), r.text(2), r.text(3), r.is_null(4) ? "" : event_date_text(r.integer(4))};
    out.push_back({r.text(0), std::move(values), r.integer(5) != 0});
  }
  return out;
}

result<recipient_tally> count_recipients(store::connection& conn, const blast_scope& scope) {
  auto rows = scope.event_id ? conn.query(attendee_count_sql[index_of(scope.who)], {scope.owner_id, *scope.event_id})
                             : conn.query(contact_count_sql, {scope.owner_id});
  if (!rows) return std::unexpected(rows.error());
  const auto& r = rows->first();
  // The total includes the opted-out rows, so 120 rows with 5 opted out give 115 reachable and 5
  // opted out.
  const std::int64_t everyone = r.integer(0);
  const std::int64_t opted_out = r.integer(1);
  return recipient_tally{everyone - opted_out, opted_out};
}

}  // namespace tavelo::blasts
