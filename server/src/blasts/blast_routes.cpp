/*
 * Serves the HTTP side of blasts: history, recipient counts and sending for contacts and for
 * events, plus the webhook for replies. Handlers parse the body and query before they ask for a
 * connection, then pass a scope to the blast functions and turn the result into JSON. Contact
 * routes use the caller as owner; event routes take the owner from the event, after the caller's
 * role has been checked. Sending to an event joins that check and the writes in one transaction.
 * The delivery hook runs only after the blast has been committed.
 */
#include "blasts/blast_routes.hpp"

#include <fmt/format.h>

#include "auth/phone.hpp"
#include "blasts/blasts.hpp"
#include "blasts/opt_outs.hpp"
#include "core/secrets.hpp"
#include "events/event_access.hpp"
#include "http/json_fields.hpp"
#include "requests/query_string.hpp"

namespace tavelo::blasts {
namespace {

constexpr std::string_view webhook_secret_header = "X-Tavelo-Webhook-Secret";

// The event when the caller's part in it includes sending blasts; 404 for anybody who cannot see it.
result<events::event> event_for_blasts(store::connection& conn, std::string_view id_text, std::int64_t user_id) {
  auto id = requests::path_id(id_text, "Event");
  if (!id) return std::unexpected(id.error());
  return events::load_event_for(conn, *id, user_id, events::capability::send_blasts);
}

// The same for sending, inside the blast's write transaction: a member taken off the team (or whose
// role stops sending) meanwhile sends nothing.
result<events::event> lock_event_for_blasts(store::connection& conn, std::string_view id_text, std::int64_t user_id) {
  auto id = requests::path_id(id_text, "Event");
  if (!id) return std::unexpected(id.error());
  return events::lock_event_for(conn, *id, user_id, events::capability::send_blasts);
}

http::response count_answer(const recipient_tally& tally) {
  return http::json_response(200, {{"count", tally.reachable}, {"optedOutCount", tally.opted_out}});
}

http::handler_result list_contacts_blasts(http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // An empty event id asks for the owner's whole history, which includes blasts sent to the
  // owner's events.
  auto list = list_blasts(**conn, caller.user_id, std::nullopt);
  if (!list) return std::unexpected(list.error());
  return http::json_response(200, *list);
}

http::handler_result count_contacts(http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tally = count_recipients(**conn, {caller.user_id, std::nullopt, audience::all});
  if (!tally) return std::unexpected(tally.error());
  return count_answer(*tally);
}

http::handler_result send_to_contacts(const clock& time, const blast_config& config, http::context& ctx,
                                      const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto message = parse_message(*body);
  if (!message) return std::unexpected(message.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The caller is both owner and sender here, so the caller's own daily cap and opt-out list
  // apply. No role check is needed, because the scope can't name somebody else's contacts.
  new_blast blast{{caller.user_id, std::nullopt, audience::all}, caller.user_id, std::move(*message)};
  auto recorded = record_blast(**conn, blast, config.daily_cap, time.now_ms());
  if (!recorded) return std::unexpected(recorded.error());
  // record_blast has committed by now, so a delivery started by this hook can see the new rows.
  // The hook may be unset.
  if (config.on_recorded) config.on_recorded();
  return http::json_response(201, *recorded);
}

http::handler_result list_event_blasts(http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // This check is what guards the history: the event query behind list_blasts filters by event id
  // alone and doesn't look at the owner passed with it.
  auto e = event_for_blasts(**conn, ctx.param("eventId"), caller.user_id);
  if (!e) return std::unexpected(e.error());
  auto list = list_blasts(**conn, e->owner_id, e->id);
  if (!list) return std::unexpected(list.error());
  return http::json_response(200, *list);
}

http::handler_result count_event(http::context& ctx, const http::principal& caller) {
  // Parsed first so that an unknown audience is refused without taking a connection; a missing
  // parameter counts the whole guest list.
  auto who = parse_audience(requests::query_param(ctx.req, "audience"));
  if (!who) return std::unexpected(who.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto e = event_for_blasts(**conn, ctx.param("eventId"), caller.user_id);
  if (!e) return std::unexpected(e.error());
  // Counts against the event owner's opt-outs, not the caller's, to match what sending to the
  // event would do.
  auto tally = count_recipients(**conn, {e->owner_id, e->id, *who});
  if (!tally) return std::unexpected(tally.error());
  return count_answer(*tally);
}

http::handler_result send_to_event(const clock& time, const blast_config& config, http::context& ctx,
                                   const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto message = parse_message(*body);
  if (!message) return std::unexpected(message.error());
  auto code = http::optional_string(*body, "audience");
  if (!code) return std::unexpected(code.error());
  auto who = parse_audience(*code);
  if (!who) return std::unexpected(who.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // The transaction opens before the role check so that the check, the cap and the writes belong
  // together. An early return skips the commit.
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto e = lock_event_for_blasts(**conn, ctx.param("eventId"), caller.user_id);
  if (!e) return std::unexpected(e.error());
  // The event's owner pays for and answers for its guests' messages, whoever on the team sends.
  new_blast blast{{e->owner_id, e->id, *who}, caller.user_id, std::move(*message)};
  // write_blast rather than record_blast, which would begin a second transaction inside this one.
  auto recorded = write_blast(**conn, blast, config.daily_cap, time.now_ms());
  if (!recorded) return std::unexpected(recorded.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  // Must stay after the commit: a worker woken earlier could look for the queued rows before they
  // are visible and find none.
  if (config.on_recorded) config.on_recorded();
  return http::json_response(201, *recorded);
}

http::handler_result inbound_reply(const clock& time, const blast_config& config, http::context& ctx) {
  // Without a configured secret the provider can't be told apart from anybody else, so the route
  // refuses the call with 503 before reading the body.
  if (!config.webhook_secret) return fail(status::unavailable, "Inbound messages are not set up on this server");
  // Compared as digests, in time independent of where a guess differs.
  if (!digests_equal(token_hash(ctx.req.header(webhook_secret_header)), token_hash(*config.webhook_secret))) {
    return fail(status::unauthorized, "Missing or wrong webhook secret");
  }
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto from = http::required_string(*body, "from");
  if (!from) return std::unexpected(from.error());
  // Opt-outs are matched to recipients by exact comparison of the number, so a number written in
  // another form would miss.
  if (!auth::is_e164(*from)) return fail(status::bad_request, "Field 'from' must be a phone number in E.164 form");
  auto text = http::required_string(*body, "text");
  if (!text) return std::unexpected(text.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto effect = record_reply(**conn, *from, classify_reply(*text), time.now_ms());
  if (!effect) return std::unexpected(effect.error());
  return http::json_response(200, {{"matched", effect->matched_owner}, {"optedOut", effect->opted_out}});
}

}  // namespace

// The handlers keep references to time and config, so both must outlive the router. The inbound
// route is open because the provider has no user session; inbound_reply checks the shared secret
// itself.
void add_blast_routes(http::router& routes, const clock& time, const blast_config& config) {
  routes.add_signed_in("GET", "/api/text-blasts", list_contacts_blasts);
  routes.add_signed_in("GET", "/api/text-blasts/recipient-count", count_contacts);
  routes.add_signed_in("POST", "/api/text-blasts", [&time, &config](http::context& ctx, const http::principal& p) {
    return send_to_contacts(time, config, ctx, p);
  });
  routes.add_signed_in("GET", "/api/events/{eventId}/text-blasts", list_event_blasts);
  routes.add_signed_in("GET", "/api/events/{eventId}/text-blasts/recipient-count", count_event);
  routes.add_signed_in(
      "POST", "/api/events/{eventId}/text-blasts",
      [&time, &config](http::context& ctx, const http::principal& p) { return send_to_event(time, config, ctx, p); });
  routes.add_open("POST", "/api/sms/inbound",
                  [&time, &config](http::context& ctx) { return inbound_reply(time, config, ctx); });
}

}  // namespace tavelo::blasts
