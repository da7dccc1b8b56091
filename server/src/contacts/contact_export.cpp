/*
 * Lets a signed-in organiser download their contacts as CSV in two steps. The first checks the
 * search, counts the matches and issues a ticket that carries the search; the second turns the
 * ticket into a stream that reads the database while the file is sent. The stream goes through the
 * contacts met at events and then the imported ones, remembering the time and id of the last row
 * so that the next piece continues below it.
 */
#include "contacts/contact_export.hpp"

#include <limits>

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "contacts/contact_list.hpp"
#include "export/csv.hpp"
#include "export/export_tickets.hpp"
#include "requests/query_string.hpp"

namespace tavelo::contacts {
namespace {

// Rows read per statement while the file is sent, as for the guest list.
constexpr std::int64_t export_rows_per_piece = 1000;
// As for the list's own search box.
constexpr std::size_t max_export_search_chars = 100;

// Each source from where the last piece stopped, in its own index order.
#define TAVELO_MET_COLUMNS \
  "SELECT c.user_id, u.first_name, u.last_name, u.user_name, u.phone_number, u.email, c.event_count, c.last_seen_at"
// The id breaks ties between equal times: after the row (500, 8) the row (500, 7) still follows,
// where comparing times alone would skip it. The comparison and the ORDER BY must name the same
// columns in the same direction.
#define TAVELO_MET_AFTER \
  " AND (c.last_seen_at, c.user_id) < ($2, $3) ORDER BY c.last_seen_at DESC, c.user_id DESC LIMIT $4"
#define TAVELO_IMPORTED_COLUMNS "SELECT i.id, i.first_name, i.last_name, i.phone_number, i.email, i.created_at"
#define TAVELO_IMPORTED_AFTER " AND (i.created_at, i.id) < ($2, $3) ORDER BY i.created_at DESC, i.id DESC LIMIT $4"

// All four statements number owner, time, id and limit as $1 to $4, so the searching ones only add
// their two patterns as $5 and $6.
constexpr std::string_view met_sql =
    TAVELO_MET_COLUMNS " FROM owner_contacts c JOIN users u ON u.id = c.user_id WHERE c.owner_id = $1" TAVELO_MET_AFTER;
constexpr std::string_view met_search_sql = TAVELO_MET_COLUMNS
    " FROM user_contact_search s JOIN owner_contacts c ON c.owner_id = $1 AND c.user_id = s.user_id"
    " JOIN users u ON u.id = c.user_id WHERE s.text LIKE $5 AND s.text LIKE $6 ESCAPE '\\'" TAVELO_MET_AFTER;
constexpr std::string_view imported_sql =
    TAVELO_IMPORTED_COLUMNS " FROM imported_contacts i WHERE i.owner_id = $1" TAVELO_IMPORTED_AFTER;
constexpr std::string_view imported_search_sql = TAVELO_IMPORTED_COLUMNS
    " FROM imported_contact_search s JOIN imported_contacts i ON i.id = s.contact_id"
    " WHERE i.owner_id = $1 AND s.text LIKE $5 AND s.text LIKE $6 ESCAPE '\\'" TAVELO_IMPORTED_AFTER;
#undef TAVELO_MET_COLUMNS
#undef TAVELO_MET_AFTER
#undef TAVELO_IMPORTED_COLUMNS
#undef TAVELO_IMPORTED_AFTER

// Reads the search from the request body and again from the ticket's params. A missing or null
// field means no search, so the whole list is exported.
result<std::string> search_from(const nlohmann::json& body) {
  auto field = body.find("search");
  if (field == body.end() || field->is_null()) return std::string{};
  if (!field->is_string()) return fail(status::bad_request, "Field 'search' must be text");
  if (field->get_ref<const std::string&>().size() > max_export_search_chars) {
    return fail(status::bad_request, "Field 'search' is too long");
  }
  return field->get<std::string>();
}

class contact_csv final : public http::body_stream {
 public:
  contact_csv(store::database& db, std::int64_t owner_id, std::string search)
      : db_(db), owner_id_(owner_id), search_(std::move(search)) {}

  // Each call takes a connection for one piece only, not for the whole download. 2,500 met
  // contacts come as 1,000, 1,000 and 500 rows, and the next call begins the imported ones; the
  // empty optional comes only once both sources are done.
  result<std::optional<std::string>> next() override {
    if (source_ == source::done) return std::optional<std::string>{};
    std::string out;
    if (!started_) {
      started_ = true;
      out.append(exports::utf8_mark);
      exports::append_row(
          out, {"First name", "Last name", "Username", "Phone", "Email", "Events", "Last seen (UTC)", "Source"});
    }
    auto conn = db_.acquire();
    if (!conn) return std::unexpected(conn.error());
    const bool met = source_ == source::met;
    auto rows = read_piece(**conn, met);
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : rows->rows) {
      if (met) {
        const auto events = std::to_string(r.integer(6));
        exports::append_row(out, {r.optional_text(1).value_or(""), r.optional_text(2).value_or(""),
                                  r.optional_text(3).value_or(""), r.optional_text(4).value_or(""),
                                  r.optional_text(5).value_or(""), events, calendar::iso_utc(r.integer(7)), "events"});
      } else {
        exports::append_row(
            out, {r.optional_text(1).value_or(""), r.optional_text(2).value_or(""), "", r.optional_text(3).value_or(""),
                  r.optional_text(4).value_or(""), "0", "", "imported"});
      }
    }
    if (!rows->rows.empty()) {
      // The column numbers follow the SELECT lists: last_seen_at is 7 for met contacts, created_at
      // is 5 for imported ones, and the id is 0 in both.
      after_time_ = rows->rows.back().integer(met ? 7 : 5);
      after_id_ = rows->rows.back().integer(0);
    }
    // A short piece means the source has run out; one of exactly 1,000 rows takes a second, empty
    // read to show it. Without the reset the imported contacts would start below the oldest met
    // contact, not at their newest.
    if (static_cast<std::int64_t>(rows->rows.size()) < export_rows_per_piece) {
      source_ = met ? source::imported : source::done;
      after_time_ = std::numeric_limits<std::int64_t>::max();
      after_id_ = std::numeric_limits<std::int64_t>::max();
    }
    return std::optional<std::string>{std::move(out)};
  }

 private:
  enum class source { met, imported, done };

  result<store::query_result> read_piece(store::connection& conn, bool met) const {
    if (search_.empty()) {
      return conn.query(met ? met_sql : imported_sql, {owner_id_, after_time_, after_id_, export_rows_per_piece});
    }
    return conn.query(met ? met_search_sql : imported_search_sql,
                      {owner_id_, after_time_, after_id_, export_rows_per_piece, requests::index_pattern(search_),
                       requests::like_pattern(search_)});
  }

  store::database& db_;
  std::int64_t owner_id_;
  std::string search_;
  bool started_ = false;
  source source_ = source::met;
  // The largest values come before the first row in descending order, so the first piece needs no
  // statement of its own.
  std::int64_t after_time_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t after_id_ = std::numeric_limits<std::int64_t>::max();
};

constexpr std::string_view export_file_name = "contacts.csv";

http::handler_result ask_for_export(const clock& time, const media::public_urls& urls, http::context& ctx,
                                    const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto search = search_from(*body);
  if (!search) return std::unexpected(search.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The list's own count under the same search: what the progress counts towards.
  auto counted = contact_count(**conn, caller.user_id, *search);
  if (!counted) return std::unexpected(counted.error());
  // The kind name must be the one contact_export_kind() gives, and the search goes in under the
  // key that search_from() reads back.
  exports::export_ticket ticket{caller.user_id, "contacts", caller.user_id, nlohmann::json{{"search", *search}}};
  auto issued = exports::issue_export(**conn, urls, ticket, time.now_ms());
  if (!issued) return std::unexpected(issued.error());
  return http::json_response(200, {{"url", issued->address},
                                   {"expiresAt", calendar::iso_utc(issued->expires_at)},
                                   {"rows", *counted},
                                   {"fileName", export_file_name}});
}

result<exports::export_file> produce(http::context& ctx, const exports::export_ticket& ticket) {
  // Contacts are the owner's own: a ticket names its owner as both the asker and the subject.
  if (ticket.subject_id != ticket.user_id) return fail(status::not_found, "No such export");
  auto search = search_from(ticket.params);
  if (!search) return std::unexpected(search.error());
  // The stream keeps a reference to the database and is read after this call returns, so the
  // database must outlive it.
  return exports::export_file{std::string(export_file_name),
                              std::make_shared<contact_csv>(*ctx.db, ticket.user_id, std::move(*search))};
}

}  // namespace

void add_contact_export_routes(http::router& routes, const clock& time, const media::public_urls& urls) {
  // The handler refers to the caller's clock and URLs without owning them, so both must live as
  // long as the route can be called.
  const auto* u = &urls;
  routes.add_signed_in(
      "POST", "/api/owner-contacts/export",
      [&time, u](http::context& ctx, const http::principal& caller) { return ask_for_export(time, *u, ctx, caller); });
}

exports::export_kind contact_export_kind() { return {"contacts", produce}; }

}  // namespace tavelo::contacts
