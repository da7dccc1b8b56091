/*
 * Turns a media key in the URL into an SVG picture. Both routes end in picture, which strips the
 * suffix from the file name, looks the key up in events or venues, derives a seed from the row's
 * id and passes it with the name to the renderer; svg then adds the content type and cache header.
 * The markup is drawn again for each request that arrives.
 */
#include "media/media_routes.hpp"

#include "calendar/civil_time.hpp"
#include "media/poster.hpp"

namespace tavelo::media {
namespace {

constexpr std::string_view svg_suffix = ".svg";
// Names and dates can change; a short cache keeps the pictures cheap without going stale for long.
constexpr std::string_view cache_control = "public, max-age=300";

// Both queries put id first and name second, because picture reads columns by position. Column 3
// here is the venue's name, else the event's own location, else an empty string, so it is never
// null.
constexpr std::string_view event_poster_sql =
    "SELECT e.id, e.name, e.start_at, COALESCE(v.name, e.location, '') FROM events e"
    " LEFT JOIN venues v ON v.id = e.venue_id WHERE e.media_key = $1";
constexpr std::string_view venue_logo_sql = "SELECT id, name FROM venues WHERE media_key = $1";

// No time zone is applied: the day is the one that ms itself falls on.
std::string short_date(std::int64_t ms) {
  static constexpr const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                           "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  auto d = calendar::civil_from_days(calendar::floor_div(ms, calendar::day_ms));
  return std::string(months[d.month - 1]) + " " + std::to_string(d.day);
}

http::handler_result svg(std::string body) {
  http::response out;
  out.body = std::move(body);
  out.content_type = "image/svg+xml";
  out.headers.emplace_back("Cache-Control", std::string(cache_control));
  return out;
}

http::handler_result picture(http::context& ctx, bool event) {
  std::string_view file = ctx.param("file");
  if (!file.ends_with(svg_suffix)) return fail(status::not_found, "No such picture");
  std::string key(file.substr(0, file.size() - svg_suffix.size()));
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto rows = (**conn).query(event ? event_poster_sql : venue_logo_sql, {key});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return fail(status::not_found, "No such picture");
  const auto& r = rows->first();
  // The seed depends on the id alone, so a renamed record keeps its colours. The product carries
  // small ids into the higher bits that render_flyer shifts down for its circles.
  auto seed = static_cast<std::uint64_t>(r.integer(0)) * 2654435761ULL;
  if (!event) return svg(render_logo(r.text(1), seed));
  std::string subtitle = short_date(r.integer(2));
  if (!r.text(3).empty()) subtitle += " \xC2\xB7 " + r.text(3).substr(0, 24);
  return svg(render_flyer(r.text(1), subtitle, seed));
}

}  // namespace

void add_media_routes(http::router& routes) {
  routes.add_open("GET", "/media/events/{file}", [](http::context& ctx) { return picture(ctx, true); });
  routes.add_open("GET", "/media/venues/{file}", [](http::context& ctx) { return picture(ctx, false); });
}

}  // namespace tavelo::media
