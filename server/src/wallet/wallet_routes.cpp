/*
 * Serves the wallet's HTTP routes: it checks a signed-in caller's input, calls the provider,
 * ledger, earnings or payouts code, and shapes the result as JSON. Handlers that read go through
 * read, and those that write go through change, which commits only on success; creating a payout
 * goes through idempotency::run_once instead. The user id comes from the principal and not from
 * the body or query, which ties each call to the caller's own money. Handlers hold the provider
 * and the clock by reference, so both must outlive the router.
 */
#include "wallet/wallet_routes.hpp"

#include <fmt/format.h>

#include "http/json_fields.hpp"
#include "idempotency/idempotent_requests.hpp"
#include "requests/query_string.hpp"
#include "wallet/earnings.hpp"
#include "wallet/ledger.hpp"
#include "wallet/payouts.hpp"

namespace tavelo::wallet {
namespace {

// The interface reads 20 a page; 100 keeps one answer small.
constexpr std::int64_t default_page_size = 20;
// Also fixes the highest page below: 1'000'000 / 100 is 10000, so the deepest offset, at 100 a
// page, is 999,900 rows.
constexpr std::int64_t max_page_size = 100;
// Deep offsets cost a scan of the rows before them; a million rows is past any organiser's history.
constexpr std::int64_t max_page = 1'000'000 / max_page_size;
// Names as a bank or card network prints them.
constexpr std::size_t max_account_name_chars = 60;
// Releases a transfer request makes at once; the background step takes any that remain.
constexpr std::int64_t transfer_batch = 1000;
// balance_json puts this beside each amount, as it is handed plain cents.
constexpr std::string_view currency = "usd";

struct page_request {
  std::int64_t page = 1;
  std::int64_t limit = default_page_size;
};

// The lower bound of 1 on both values matters to payouts_page, which subtracts one from the page
// to find its offset and divides by the limit.
result<page_request> read_page(const http::request& req) {
  auto page = requests::query_integer(req, "page", 1, 1, max_page);
  if (!page) return std::unexpected(page.error());
  auto limit = requests::query_integer(req, "limit", default_page_size, 1, max_page_size);
  if (!limit) return std::unexpected(limit.error());
  return page_request{*page, *limit};
}

nlohmann::json status_json(const account_status& s) {
  return {{"hasAccount", s.has_account},
          {"chargesEnabled", s.charges_enabled},
          {"payoutsEnabled", s.payouts_enabled},
          {"onboardingStatus", s.onboarding_status},
          {"requirements", {{"currentlyDue", s.currently_due}}}};
}

// These keys differ from the destination in a payout's JSON, which calls the same values type and
// bankName, so a change to one answer does not carry over to the other.
nlohmann::json external_account_json(const external_account& a) {
  auto or_null = [](const std::optional<std::string>& t) { return t ? nlohmann::json(*t) : nlohmann::json(nullptr); };
  return {
      {"id", a.id},       {"object", a.kind},       {"bank_name", or_null(a.bank_name)},   {"brand", or_null(a.brand)},
      {"last4", a.last4}, {"currency", a.currency}, {"default_for_currency", a.is_default}};
}

// Each balance becomes a list holding one object, so 1250 cents is a list with the amount 1250 in
// usd. json::array is written out because with braces alone the library has to guess between a
// list and an object.
nlohmann::json balance_json(const balances& b) {
  auto money = [](std::int64_t cents) { return nlohmann::json::array({{{"amount", cents}, {"currency", currency}}}); };
  return {{"available", money(b.available)}, {"pending", money(b.pending)}, {"inTransit", money(b.in_transit)}};
}

// A read through the request's snapshot.
template <class Read>
http::handler_result read(http::context& ctx, Read&& fn) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  result<nlohmann::json> answer = fn(**conn);
  if (!answer) return std::unexpected(answer.error());
  return http::json_response(200, *answer);
}

// A change in one write transaction, committed only when it succeeded.
template <class Change>
http::handler_result change(http::context& ctx, int success_status, Change&& fn) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // fn may fail after it has already written, and the early return then leaves the transaction
  // uncommitted. fn has to write through the connection it is given, since the transaction was
  // begun on that one.
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  result<nlohmann::json> answer = fn(**conn);
  if (!answer) return std::unexpected(answer.error());
  // The success answer is built after the commit, so a client is not told of a change that failed
  // to commit.
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return http::json_response(success_status, *answer);
}

// The value of object decides which name is required: bankName for a bank account, brand for a
// card. The other name is not looked at, so a card sent with only a bankName is refused for its
// missing brand.
result<new_external_account> read_new_external_account(const nlohmann::json& body) {
  auto kind = http::required_string(body, "object");
  if (!kind) return std::unexpected(kind.error());
  if (*kind != "bank_account" && *kind != "card") {
    return fail(status::bad_request, "Field 'object' must be \"bank_account\" or \"card\"");
  }
  const bool bank = *kind == "bank_account";
  auto name = http::optional_string(body, bank ? "bankName" : "brand");
  if (!name) return std::unexpected(name.error());
  // name is a result holding an optional, hence the double dereference. A missing name and an
  // empty one get the same answer.
  if (!*name || (*name)->empty() || (*name)->size() > max_account_name_chars) {
    return fail(status::bad_request, fmt::format("Field '{}' must be text of 1 to {} characters",
                                                 bank ? "bankName" : "brand", max_account_name_chars));
  }
  auto last4 = http::required_string(body, "last4");
  if (!last4) return std::unexpected(last4.error());
  // Checked and kept as text so that leading zeros survive: "0042" passes unchanged, while "42"
  // and "12a4" are refused.
  if (last4->size() != 4 || last4->find_first_not_of("0123456789") != std::string::npos) {
    return fail(status::bad_request, "Field 'last4' must be the last four digits of the account");
  }
  // Both names start empty and the next line fills the one that fits the kind, so a card leaves
  // here without a bank name.
  new_external_account out{*kind, {}, {}, *last4};
  (bank ? out.bank_name : out.brand) = **name;
  return out;
}

// The user is passed in by the handler and never read from the body. The amount is required; the
// destination may be left out.
result<payout_request> read_payout_request(const http::request& req, std::int64_t user_id) {
  auto body = http::parse_json_object(req);
  if (!body) return std::unexpected(body.error());
  payout_request out{user_id, 0, {}};
  auto amount = body->find("amount");
  // The type is tested before get, which throws on a value that is not a number. 100 is the
  // smallest amount accepted; 99, 100.5 and the text "100" are refused. A whole number too large
  // for a signed 64-bit integer is refused as well: it either turns negative in the conversion or
  // was parsed as a floating-point number.
  if (amount == body->end() || !amount->is_number_integer() || amount->get<std::int64_t>() < min_payout_cents ||
      amount->get<std::int64_t>() > max_payout_cents) {
    return fail(status::bad_request, fmt::format("Field 'amount' must be a whole number of cents from {} to {}",
                                                 min_payout_cents, max_payout_cents));
  }
  out.amount_cents = amount->get<std::int64_t>();
  // An explicit null counts as no destination, and destination_of then looks for the default
  // account.
  if (auto it = body->find("destination"); it != body->end() && !it->is_null()) {
    // Ids travel as numbers or as their text.
    std::optional<std::int64_t> id;
    // A JSON value has one type, so at most one of these two tests sets the id. A boolean, list or
    // object sets neither and is refused below.
    if (it->is_number_integer()) id = it->get<std::int64_t>();
    if (it->is_string()) {
      auto parsed = requests::path_id(it->get<std::string>(), "External account");
      if (!parsed) return std::unexpected(parsed.error());
      id = *parsed;
    }
    // Only the form of the id is checked here. Whether it is one of the user's accounts is decided
    // by destination_of, inside the payout's transaction.
    if (!id || *id <= 0) return fail(status::bad_request, "Field 'destination' must be an external account's id");
    out.destination = id;
  }
  return out;
}

}  // namespace

void add_wallet_routes(http::router& routes, const clock& time, payment_provider& provider) {
  routes.add_signed_in("GET", "/api/stripe-connect/accounts/status",
                       [&provider](http::context& ctx, const http::principal& caller) {
                         // The inner lambda may capture everything by reference because read calls
                         // it before the handler returns. The outer one is kept by the router, so
                         // it captures only the provider, which outlives the call.
                         return read(ctx, [&](store::connection& conn) -> result<nlohmann::json> {
                           auto s = provider.status(conn, caller.user_id);
                           if (!s) return std::unexpected(s.error());
                           return status_json(*s);
                         });
                       });
  routes.add_signed_in("POST", "/api/stripe-connect/accounts",
                       [&provider, &time](http::context& ctx, const http::principal& caller) {
                         // Answers in the same shape as the status route above, so a client can
                         // use either answer to refresh what it shows.
                         return change(ctx, 200, [&](store::connection& conn) -> result<nlohmann::json> {
                           auto s = provider.open_account(conn, caller.user_id, time.now_ms());
                           if (!s) return std::unexpected(s.error());
                           return status_json(*s);
                         });
                       });
  routes.add_signed_in("GET", "/api/stripe-connect/payouts/external-accounts",
                       [&provider](http::context& ctx, const http::principal& caller) {
                         return read(ctx, [&](store::connection& conn) -> result<nlohmann::json> {
                           auto accounts = provider.external_accounts(conn, caller.user_id);
                           if (!accounts) return std::unexpected(accounts.error());
                           auto data = nlohmann::json::array();
                           for (const auto& a : *accounts) data.push_back(external_account_json(a));
                           // The whole list is in data, so there is never a further page to ask
                           // for.
                           return nlohmann::json{{"data", std::move(data)}, {"hasMore", false}};
                         });
                       });
  routes.add_signed_in("POST", "/api/stripe-connect/payouts/external-accounts",
                       [&provider, &time](http::context& ctx, const http::principal& caller) -> http::handler_result {
                         // The body is checked before change opens a transaction, so bad input
                         // never reaches the database. The lambda's return type is spelled out
                         // because its error returns and its call to change have different types.
                         auto body = http::parse_json_object(ctx.req);
                         if (!body) return std::unexpected(body.error());
                         auto wanted = read_new_external_account(*body);
                         if (!wanted) return std::unexpected(wanted.error());
                         return change(ctx, 201, [&](store::connection& conn) -> result<nlohmann::json> {
                           auto s = provider.status(conn, caller.user_id);
                           if (!s) return std::unexpected(s.error());
                           // Checked on the same connection and in the same transaction as the
                           // write that follows. A caller without a payment account gets a
                           // conflict and nothing is added.
                           if (!s->has_account) return fail(status::conflict, "Open a payment account first");
                           auto added = provider.add_external_account(conn, caller.user_id, *wanted, time.now_ms());
                           if (!added) return std::unexpected(added.error());
                           return external_account_json(*added);
                         });
                       });
  routes.add_signed_in("GET", "/api/stripe-connect/payouts/balance",
                       [](http::context& ctx, const http::principal& caller) {
                         return read(ctx, [&](store::connection& conn) -> result<nlohmann::json> {
                           auto b = read_balances(conn, caller.user_id);
                           if (!b) return std::unexpected(b.error());
                           return balance_json(*b);
                         });
                       });
  routes.add_signed_in("GET", "/api/stripe-connect/earnings",
                       [](http::context& ctx, const http::principal& caller) -> http::handler_result {
                         auto p = read_page(ctx.req);
                         if (!p) return std::unexpected(p.error());
                         return read(ctx, [&](store::connection& conn) {
                           return earnings_page(conn, caller.user_id, p->page, p->limit);
                         });
                       });
  routes.add_signed_in("GET", "/api/stripe-connect/payouts",
                       [](http::context& ctx, const http::principal& caller) -> http::handler_result {
                         auto p = read_page(ctx.req);
                         if (!p) return std::unexpected(p.error());
                         return read(ctx, [&](store::connection& conn) {
                           return payouts_page(conn, caller.user_id, p->page, p->limit);
                         });
                       });
  routes.add_signed_in("POST", "/api/stripe-connect/payouts/create",
                       [&provider, &time](http::context& ctx, const http::principal& caller) -> http::handler_result {
                         // The body is checked first, so a malformed request is refused before
                         // run_once is given its key.
                         auto req = read_payout_request(ctx.req, caller.user_id);
                         if (!req) return std::unexpected(req.error());
                         auto key = idempotency::read_key(ctx.req, caller.user_id);
                         if (!key) return std::unexpected(key.error());
                         // One reading of the clock serves both the idempotency key and the
                         // payout, so the two carry the same time.
                         const std::int64_t now = time.now_ms();
                         // Takes the place of change on this route. The lambda returns a whole
                         // HTTP answer, status included, where change expects bare JSON and adds
                         // the status itself.
                         return idempotency::run_once(ctx, *key, now,
                                                      [&](store::connection& conn) -> http::handler_result {
                                                        auto made = create_payout(conn, provider, *req, now);
                                                        if (!made) return std::unexpected(made.error());
                                                        return http::json_response(201, *made);
                                                      });
                       });
  // Ends the holds that are due now instead of at the next background step.
  routes.add_signed_in("POST", "/api/stripe-connect/payouts/transfer",
                       [&time](http::context& ctx, const http::principal& caller) {
                         return change(ctx, 200, [&](store::connection& conn) -> result<nlohmann::json> {
                           // The caller's id limits the release to their own earnings; the
                           // background step calls release_due without one.
                           auto released = release_due(conn, time.now_ms(), transfer_batch, caller.user_id);
                           if (!released) return std::unexpected(released.error());
                           // Read after the release on the same connection, inside the same
                           // transaction, so the balances already include the money just released.
                           auto b = read_balances(conn, caller.user_id);
                           if (!b) return std::unexpected(b.error());
                           auto answer = balance_json(*b);
                           // A number of earnings, not an amount in cents. At transfer_batch, that
                           // is 1000, more may still be due.
                           answer["released"] = *released;
                           return answer;
                         });
                       });
}

}  // namespace tavelo::wallet
