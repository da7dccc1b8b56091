/*
 * Serves the HTTP routes for an event's ticket tiers, their pricing rules and its promo codes.
 * Each handler checks path ids and body first, then calls open_event, which checks the caller's
 * right to the event and, for a change, starts a write transaction. The store functions do the
 * work on that connection, and a change ends in written or deleted, which commit before they
 * answer. A handler that returns an error earlier leaves without committing.
 */
#include "pricing/pricing_routes.hpp"

#include <optional>

#include "events/event_access.hpp"
#include "pricing/promo_codes.hpp"
#include "pricing/tiers.hpp"
#include "requests/query_string.hpp"

namespace tavelo::pricing {
namespace {

using events::capability;

// The event's id once the caller may do `what` with it, with a connection to carry on.
// A change holds its write transaction from the access check on, with the caller's place on the
// team locked, so the check and the write see the same event and team.
struct access {
  // Borrowed from the request context, so an access must not outlive the request.
  store::connection* conn;
  std::int64_t event_id;
  // Empty for a read; for a change it holds the open transaction until commit.
  std::optional<store::transaction> tx;

  // Succeeds without doing anything when there is no transaction.
  result<void> commit() { return tx ? tx->commit() : result<void>{}; }
};

// Decides in open_event whether a transaction is begun and whether the event is locked or merely
// loaded.
enum class intent { read, change };

// Yields an access only when the id is valid, a connection is available and the caller holds the
// capability. A change must then be finished through written or deleted, or it is not committed.
result<access> open_event(http::context& ctx, const http::principal& caller, capability what, intent how) {
  auto id = requests::path_id(ctx.param("id"), "Event");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  std::optional<store::transaction> tx;
  // The transaction has to begin before lock_event_for runs, because locks taken outside it would
  // not last until the write.
  if (how == intent::change) {
    auto begun = store::transaction::begin(**conn);
    if (!begun) return std::unexpected(begun.error());
    tx.emplace(std::move(*begun));
  }
  auto e = how == intent::change ? events::lock_event_for(**conn, *id, caller.user_id, what)
                                 : events::load_event_for(**conn, *id, caller.user_id, what);
  if (!e) return std::unexpected(e.error());
  // The transaction is moved into the access, so the handler that receives it now decides how long
  // it stays open.
  return access{*conn, e->id, std::move(tx)};
}

http::handler_result deleted(access& a) {
  // A failed commit is answered with its error, so "deleted" is never reported for a row that is
  // still there.
  if (auto committed = a.commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(200, {{"deleted", true}});
}

// The body was built from the write before the commit, and it is sent only if the commit succeeds.
// The code is 201 for something created and 200 for an update.
http::handler_result written(access& a, int code, const nlohmann::json& body) {
  if (auto committed = a.commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(code, body);
}

http::handler_result get_tiers(http::context& ctx, const http::principal& caller) {
  // Even listing the tiers needs the manage_pricing capability, but as a read it takes no
  // transaction.
  auto a = open_event(ctx, caller, capability::manage_pricing, intent::read);
  if (!a) return std::unexpected(a.error());
  auto list = list_tiers(*a->conn, a->event_id);
  if (!list) return std::unexpected(list.error());
  return http::json_response(200, *list);
}

http::handler_result post_tier(const clock& time, http::context& ctx, const http::principal& caller) {
  // Parsed before open_event, so a malformed body is turned away without starting a transaction or
  // taking locks.
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto a = open_event(ctx, caller, capability::manage_pricing, intent::change);
  if (!a) return std::unexpected(a.error());
  auto tier = create_tier(*a->conn, a->event_id, *body, time.now_ms());
  // Returning here skips written, so whatever create_tier did before it failed is not committed.
  if (!tier) return std::unexpected(tier.error());
  return written(*a, 201, *tier);
}

http::handler_result remove_tier(const clock& time, http::context& ctx, const http::principal& caller) {
  auto tier_id = requests::path_id(ctx.param("tierId"), "Ticket tier");
  if (!tier_id) return std::unexpected(tier_id.error());
  auto a = open_event(ctx, caller, capability::manage_pricing, intent::change);
  if (!a) return std::unexpected(a.error());
  // The event's id goes along with the tier's, because the access check covered only that event
  // and the tier id comes straight from the path.
  if (auto done = delete_tier(*a->conn, a->event_id, *tier_id, time.now_ms()); !done) {
    return std::unexpected(done.error());
  }
  return deleted(*a);
}

http::handler_result post_rule(const clock& time, http::context& ctx, const http::principal& caller) {
  // The tier id comes from the path, not from the body. Both are checked before the transaction
  // starts, the path first, so a bad id is reported ahead of a bad body.
  auto tier_id = requests::path_id(ctx.param("tierId"), "Ticket tier");
  if (!tier_id) return std::unexpected(tier_id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto a = open_event(ctx, caller, capability::manage_pricing, intent::change);
  if (!a) return std::unexpected(a.error());
  auto rule = create_rule(*a->conn, a->event_id, *tier_id, *body, time.now_ms());
  if (!rule) return std::unexpected(rule.error());
  return written(*a, 201, *rule);
}

http::handler_result remove_rule(http::context& ctx, const http::principal& caller) {
  auto tier_id = requests::path_id(ctx.param("tierId"), "Ticket tier");
  if (!tier_id) return std::unexpected(tier_id.error());
  auto rule_id = requests::path_id(ctx.param("ruleId"), "Pricing rule");
  if (!rule_id) return std::unexpected(rule_id.error());
  auto a = open_event(ctx, caller, capability::manage_pricing, intent::change);
  if (!a) return std::unexpected(a.error());
  // The event, tier and rule ids are all passed on, so the rule is named by its whole path and not
  // by its own id alone.
  if (auto done = delete_rule(*a->conn, a->event_id, *tier_id, *rule_id); !done) return std::unexpected(done.error());
  return deleted(*a);
}

http::handler_result get_codes(http::context& ctx, const http::principal& caller) {
  // Promo codes have a capability of their own, so the right to manage pricing is not what is
  // checked here.
  auto a = open_event(ctx, caller, capability::manage_promo_codes, intent::read);
  if (!a) return std::unexpected(a.error());
  auto list = list_promo_codes(*a->conn, a->event_id);
  if (!list) return std::unexpected(list.error());
  return http::json_response(200, *list);
}

http::handler_result post_code(const clock& time, http::context& ctx, const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto a = open_event(ctx, caller, capability::manage_promo_codes, intent::change);
  if (!a) return std::unexpected(a.error());
  auto code = create_promo_code(*a->conn, a->event_id, *body, time.now_ms());
  if (!code) return std::unexpected(code.error());
  return written(*a, 201, *code);
}

// Stores the state that the body asks for and does not flip the current one, so sending the same
// request twice leaves the code in the same state.
http::handler_result toggle_code(http::context& ctx, const http::principal& caller) {
  auto code_id = requests::path_id(ctx.param("codeId"), "Promo code");
  if (!code_id) return std::unexpected(code_id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto flag = body->find("isActive");
  // Unlike the optional fields of other bodies, this one is required: a missing field, null or the
  // string "true" gives a 400.
  if (flag == body->end() || !flag->is_boolean()) {
    return fail(status::bad_request, "Field 'isActive' must be true or false");
  }
  auto a = open_event(ctx, caller, capability::manage_promo_codes, intent::change);
  if (!a) return std::unexpected(a.error());
  auto code = set_promo_code_active(*a->conn, a->event_id, *code_id, flag->get<bool>());
  if (!code) return std::unexpected(code.error());
  return written(*a, 200, *code);
}

http::handler_result remove_code(http::context& ctx, const http::principal& caller) {
  auto code_id = requests::path_id(ctx.param("codeId"), "Promo code");
  if (!code_id) return std::unexpected(code_id.error());
  auto a = open_event(ctx, caller, capability::manage_promo_codes, intent::change);
  if (!a) return std::unexpected(a.error());
  // A failure returns before deleted is reached, so the transaction ends without a commit.
  if (auto done = delete_promo_code(*a->conn, a->event_id, *code_id); !done) return std::unexpected(done.error());
  return deleted(*a);
}

}  // namespace

// The closures keep a pointer to the clock, so it must live as long as the router does.
void add_pricing_routes(http::router& routes, const clock& time) {
  const auto* t = &time;
  // A std::string, so that the longer paths can be built with + from the shared prefix.
  const std::string tiers = "/api/events/{id}/pricing/tiers";
  const std::string codes = "/api/events/{id}/promo-codes";
  // Handlers that need no clock are registered directly; the others are wrapped in a closure that
  // supplies it.
  routes.add_signed_in("GET", tiers, get_tiers);
  routes.add_signed_in("POST", tiers,
                       [t](http::context& ctx, const http::principal& caller) { return post_tier(*t, ctx, caller); });
  routes.add_signed_in("DELETE", tiers + "/{tierId}",
                       [t](http::context& ctx, const http::principal& caller) { return remove_tier(*t, ctx, caller); });
  routes.add_signed_in("POST", tiers + "/{tierId}/pricing",
                       [t](http::context& ctx, const http::principal& caller) { return post_rule(*t, ctx, caller); });
  routes.add_signed_in("DELETE", tiers + "/{tierId}/pricing/{ruleId}", remove_rule);
  routes.add_signed_in("GET", codes, get_codes);
  routes.add_signed_in("POST", codes,
                       [t](http::context& ctx, const http::principal& caller) { return post_code(*t, ctx, caller); });
  routes.add_signed_in("PATCH", codes + "/{codeId}", toggle_code);
  routes.add_signed_in("DELETE", codes + "/{codeId}", remove_code);
}

}  // namespace tavelo::pricing
