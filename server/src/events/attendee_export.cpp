/*
 * Exports an event's attendees as CSV in two steps. A signed-in caller first asks for the export;
 * the filters and the right to read attendees are checked, and the answer holds an address with a
 * ticket behind it. When the ticket is redeemed, produce checks both again and returns a stream.
 * The stream reads the list in pieces, each continuing after the last row of the one before, so no
 * offset grows with the list.
 */
#include "events/attendee_export.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "events/attendees.hpp"
#include "events/event_access.hpp"
#include "export/csv.hpp"
#include "export/export_tickets.hpp"
#include "requests/query_string.hpp"

namespace tavelo::events {
namespace {

// Rows read per statement while the file is sent: about 100 KB of text, so that the server holds
// one such piece at a time whatever the list's length, and no statement runs for long.
constexpr std::int64_t export_rows_per_piece = 1000;
// As for the list's own search box.
constexpr std::size_t max_export_search_chars = 100;

// The order is fixed: append and next read these columns by position, so a new one belongs at the
// end. Macros let the pieces join into constant strings when compiling.
#define TAVELO_EXPORT_COLUMNS                                                                             \
  "SELECT a.id, u.first_name, u.last_name, u.user_name, a.status, a.tags, a.created_at, a.checked_in_at," \
  " u.phone_number, u.email"
// Newest first from where the last piece stopped: (created_at, id) below the last row sent.
#define TAVELO_EXPORT_AFTER " AND (a.created_at, a.id) < ($2, $3)"
// The id settles the order of rows with the same time. Without it a piece that ends among such
// rows could not tell where to go on.
#define TAVELO_EXPORT_ORDER " ORDER BY a.created_at DESC, a.id DESC LIMIT $4"
#define TAVELO_EXPORT_ROWS \
  TAVELO_EXPORT_COLUMNS " FROM attendees a JOIN users u ON u.id = a.user_id WHERE a.event_id = $1" TAVELO_EXPORT_AFTER
// The search reads the trigram index through user_search, as the list does.
#define TAVELO_EXPORT_MATCHES                                                         \
  TAVELO_EXPORT_COLUMNS                                                               \
  " FROM user_search s JOIN attendees a ON a.event_id = $1 AND a.user_id = s.user_id" \
  " JOIN users u ON u.id = a.user_id WHERE s.name LIKE $5 AND s.name LIKE $6 ESCAPE '\\'" TAVELO_EXPORT_AFTER

// In all four statements $1 is the event, $2 and $3 the last row sent and $4 the limit. Filters
// follow from $5, so the status is $5 without a search and $7 with one.
constexpr std::string_view rows_sql = TAVELO_EXPORT_ROWS TAVELO_EXPORT_ORDER;
constexpr std::string_view rows_status_sql = TAVELO_EXPORT_ROWS " AND a.status = $5" TAVELO_EXPORT_ORDER;
// A name has to match both patterns: $5 comes from index_pattern, $6 from like_pattern, and only
// the second is read with an escape character.
constexpr std::string_view matches_sql = TAVELO_EXPORT_MATCHES TAVELO_EXPORT_ORDER;
constexpr std::string_view matches_status_sql = TAVELO_EXPORT_MATCHES " AND a.status = $7" TAVELO_EXPORT_ORDER;
#undef TAVELO_EXPORT_COLUMNS
#undef TAVELO_EXPORT_AFTER
#undef TAVELO_EXPORT_ORDER
#undef TAVELO_EXPORT_ROWS
#undef TAVELO_EXPORT_MATCHES

// An empty text means no filter on that field.
struct attendee_filter {
  std::string search;
  std::string status;
};

// Reads the filters from the request's body and later from the ticket's parameters, so both pass
// the same checks. A field that is absent or null stays empty; one of another type is refused.
result<attendee_filter> filter_from(const nlohmann::json& body) {
  attendee_filter f;
  for (auto [name, target] : {std::pair{"search", &f.search}, std::pair{"status", &f.status}}) {
    auto field = body.find(name);
    if (field == body.end() || field->is_null()) continue;
    if (!field->is_string()) return fail(status::bad_request, fmt::format("Field '{}' must be text", name));
    *target = field->get<std::string>();
  }
  // The length is counted in bytes, so a letter that takes two in UTF-8 counts twice.
  if (f.search.size() > max_export_search_chars) return fail(status::bad_request, "Field 'search' is too long");
  // Cleared before the check below, so that "all" and an empty status mean the same from here on.
  if (f.status == "all") f.status.clear();
  if (!f.status.empty() && std::ranges::find(attendee_statuses, f.status) == std::end(attendee_statuses)) {
    return fail(status::bad_request, "Field 'status' names no attendee status");
  }
  return f;
}

// Turns the stored JSON array into one cell: ["vip","press"] becomes vip; press. Parsing is told
// not to throw, so unreadable text gives a value that is no array and the cell stays empty.
// Elements that aren't text are skipped.
std::string tag_list(const std::string& stored) {
  auto tags = nlohmann::json::parse(stored, nullptr, false);
  std::string out;
  if (!tags.is_array()) return out;
  for (const auto& tag : tags) {
    if (!tag.is_string()) continue;
    if (!out.empty()) out.append("; ");
    out.append(tag.get<std::string>());
  }
  return out;
}

// Sends the list a piece at a time; each piece borrows a connection for one statement.
class attendee_csv final : public http::body_stream {
 public:
  // Keeps a reference to the database, which must outlive the stream, and its own copy of the
  // filter.
  attendee_csv(store::database& db, std::int64_t event_id, attendee_filter filter, bool with_contacts)
      : db_(db), event_id_(event_id), filter_(std::move(filter)), with_contacts_(with_contacts) {}

  // Gives the next piece of text, or an empty optional once the list is done. The first piece
  // starts with the header, so an event without attendees still yields a file with column names.
  result<std::optional<std::string>> next() override {
    if (finished_) return std::optional<std::string>{};
    std::string out;
    if (!started_) {
      started_ = true;
      // The mark has to be the first thing in the file, so it goes before the header and only into
      // the first piece.
      out.append(exports::utf8_mark);
      if (with_contacts_) {
        exports::append_row(out, {"First name", "Last name", "Username", "Status", "Tags", "Registered (UTC)",
                                  "Checked in (UTC)", "Phone", "Email"});
      } else {
        exports::append_row(
            out, {"First name", "Last name", "Username", "Status", "Tags", "Registered (UTC)", "Checked in (UTC)"});
      }
    }
    auto conn = db_.acquire();
    if (!conn) return std::unexpected(conn.error());
    auto rows = read_piece(**conn);
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : rows->rows) append(out, r);
    // A piece that isn't full is the last. With exactly 2,000 rows the third call finds none and
    // returns an empty text, and the fourth reports the end; an empty text is therefore not the
    // end by itself.
    if (static_cast<std::int64_t>(rows->rows.size()) < export_rows_per_piece) finished_ = true;
    if (!rows->rows.empty()) {
      // Columns 6 and 0 are created_at and id, the pair that the next statement continues below.
      // Someone who registers with a later time while the file is sent is not picked up, and no
      // row already sent comes back.
      after_created_ = rows->rows.back().integer(6);
      after_id_ = rows->rows.back().integer(0);
    }
    return std::optional<std::string>{std::move(out)};
  }

 private:
  // Picks one of four statements by which filters are set. The values must be listed in the order
  // of that statement's parameters.
  result<store::query_result> read_piece(store::connection& conn) const {
    const bool by_status = !filter_.status.empty();
    if (filter_.search.empty()) {
      return by_status ? conn.query(rows_status_sql,
                                    {event_id_, after_created_, after_id_, export_rows_per_piece, filter_.status})
                       : conn.query(rows_sql, {event_id_, after_created_, after_id_, export_rows_per_piece});
    }
    const std::string indexed = requests::index_pattern(filter_.search);
    const std::string exact = requests::like_pattern(filter_.search);
    return by_status
               ? conn.query(matches_status_sql, {event_id_, after_created_, after_id_, export_rows_per_piece, indexed,
                                                 exact, filter_.status})
               : conn.query(matches_sql, {event_id_, after_created_, after_id_, export_rows_per_piece, indexed, exact});
  }

  // Writes one row in the order of the header in next; the two must change together. Names, user
  // name and email may be null and then give an empty cell, as does a missing check-in.
  void append(std::string& out, const store::row& r) const {
    const std::string first = r.optional_text(1).value_or("");
    const std::string last = r.optional_text(2).value_or("");
    const std::string user_name = r.optional_text(3).value_or("");
    const std::string status = r.text(4);
    const std::string tags = tag_list(r.text(5));
    const std::string joined = calendar::iso_utc(r.integer(6));
    const auto checked = r.optional_integer(7);
    const std::string checked_in = checked ? calendar::iso_utc(*checked) : std::string{};
    // Without contacts the row ends here, with seven cells to match the shorter header.
    if (!with_contacts_) {
      exports::append_row(out, {first, last, user_name, status, tags, joined, checked_in});
      return;
    }
    const std::string phone = r.text(8);
    const std::string email = r.optional_text(9).value_or("");
    exports::append_row(out, {first, last, user_name, status, tags, joined, checked_in, phone, email});
  }

  store::database& db_;
  std::int64_t event_id_;
  attendee_filter filter_;
  bool with_contacts_;
  bool started_ = false;
  bool finished_ = false;
  // The largest values, so that the first piece starts at the newest row without needing a
  // statement of its own.
  std::int64_t after_created_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t after_id_ = std::numeric_limits<std::int64_t>::max();
};

// Checks the id and the filters before it takes a connection, then loads the event with the right
// to read attendees. No attendee data leaves here beyond the count.
http::handler_result ask_for_export(const clock& time, const media::public_urls& urls, http::context& ctx,
                                    const http::principal& caller) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto filter = filter_from(*body);
  if (!filter) return std::unexpected(filter.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto e = load_event_for(**conn, *id, caller.user_id, capability::read_attendees);
  if (!e) return std::unexpected(e.error());
  // The list's own count under the same filters: what the progress counts towards.
  auto counted = attendee_page(**conn, e->id, attendee_query{1, 1, filter->search, filter->status});
  if (!counted) return std::unexpected(counted.error());
  // Holds the filters under the same names that filter_from reads, so produce gets back what was
  // checked here.
  exports::export_ticket ticket{caller.user_id, "attendees", e->id,
                                nlohmann::json{{"search", filter->search}, {"status", filter->status}}};
  auto issued = exports::issue_export(**conn, urls, ticket, time.now_ms());
  if (!issued) return std::unexpected(issued.error());
  // The number of rows is the count at this moment; the file is read later and may differ if
  // people join or leave in between.
  return http::json_response(200, {{"url", issued->address},
                                   {"expiresAt", calendar::iso_utc(issued->expires_at)},
                                   {"rows", (*counted)["total"]},
                                   {"fileName", exports::file_name(e->name, "attendees")}});
}

// Runs when a ticket is redeemed. The right to read attendees is checked again for the ticket's
// user, because it may have been withdrawn since the ticket was issued.
result<exports::export_file> produce(http::context& ctx, const exports::export_ticket& ticket) {
  auto filter = filter_from(ticket.params);
  if (!filter) return std::unexpected(filter.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto e = load_event_for(**conn, ticket.subject_id, ticket.user_id, capability::read_attendees);
  if (!e) return std::unexpected(e.error());
  // Phone numbers and emails go to the event's owner only. A team member who may read attendees
  // gets the file without those two columns.
  const bool with_contacts = e->owner_id == ticket.user_id;
  // The stream gets the database and not this connection, since it takes a fresh one for each
  // piece.
  return exports::export_file{exports::file_name(e->name, "attendees"),
                              std::make_shared<attendee_csv>(*ctx.db, e->id, std::move(*filter), with_contacts)};
}

}  // namespace

void add_attendee_export_routes(http::router& routes, const clock& time, const media::public_urls& urls) {
  // The handler keeps this pointer and a reference to the clock, so both objects must live as long
  // as the routes.
  const auto* u = &urls;
  routes.add_signed_in(
      "POST", "/api/events/{id}/attendees/export",
      [&time, u](http::context& ctx, const http::principal& caller) { return ask_for_export(time, *u, ctx, caller); });
}

// Carries the same name as the tickets issued above, which ties them to produce.
exports::export_kind attendee_export_kind() { return {"attendees", produce}; }

}  // namespace tavelo::events
