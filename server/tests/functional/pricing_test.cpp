// Ticket tiers with their pricing rules and sales, and promo codes, through the real server.
#include <gtest/gtest.h>

#include <stdexcept>

#include "concurrent_requests.hpp"
#include "order_support_test.hpp"
#include "organiser_api.hpp"
#include "store/database.hpp"

namespace tavelo::testing {
namespace {

// `rest` brings its own leading slash: id 7 with "/orders" gives "/api/events/7/orders".
std::string event_path(std::int64_t id, const std::string& rest) { return "/api/events/" + std::to_string(id) + rest; }

// Reads or writes the server's database directly, as an operator (or the ticket shop) would.
store::query_result run_sql(const server_process& server, const std::string& sql,
                            std::initializer_list<store::value> params = {}) {
  // Each call opens the server's database anew by its URL. A failure at any step throws, so a
  // broken set-up ends the test instead of passing for an empty result.
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  auto rows = (*conn)->query(sql, params);
  if (!rows) throw std::runtime_error(describe(rows.error()));
  // `conn` and `db` are destroyed on return while callers go on reading the rows, so the result
  // has to hold its data by itself.
  return std::move(*rows);
}

// True only when the statement itself is refused; failing to open the database or get a connection
// throws, so neither can pass for a refusal. Any query error counts, a misspelt column too, so the
// SQL must be valid apart from the rule under test.
bool sql_fails(const server_process& server, const std::string& sql) {
  auto db = store::open_database(server.database_url(), 1);
  if (!db) throw std::runtime_error(describe(db.error()));
  auto conn = (*db)->acquire();
  if (!conn) throw std::runtime_error(describe(conn.error()));
  return !(*conn)->query(sql, {}).has_value();
}

// An order of `quantity` tickets in a tier, as the ticket shop writes it.
void sell(const server_process& server, std::int64_t event_id, std::int64_t tier_id, std::int64_t buyer_id,
          std::int64_t quantity, const std::string& status = "paid") {
  // Writing the row directly goes round the order route, so the tier's price, capacity and on-sale
  // flag play no part. Gross and net are both quantity * 2500 with no fee: 3 tickets make 7500
  // whatever the tier costs.
  run_sql(server,
          "INSERT INTO orders (event_id, buyer_id, quantity, gross_cents, fee_cents, net_cents, status, created_at,"
          " tier_id) VALUES ($1, $2, $3, $4, 0, $4, $5, 0, $6)",
          {event_id, buyer_id, quantity, quantity * 2500, status, tier_id});
}

// The answer points into `list`, so the list must outlive it and stay unchanged; a temporary would
// leave it dangling. Null means no item has the id, while an item without an "id" throws.
const nlohmann::json* find_by_id(const nlohmann::json& list, std::int64_t id) {
  for (const auto& item : list) {
    if (item.at("id") == id) return &item;
  }
  return nullptr;
}

// One request that must be turned down. `message_part` is looked for anywhere in the message, so
// it is usually just the quoted field name and the rest of the wording may change.
struct refusal {
  nlohmann::json body;
  long status;
  std::string message_part;
};

// Posts the cases in order to one path. The checks are EXPECT, not ASSERT, so one wrong answer
// does not hide the later ones, and each failure prints the body that caused it.
void expect_refused(organiser_api& caller, const std::string& path, const std::vector<refusal>& cases) {
  for (const auto& c : cases) {
    auto answer = caller.post(path, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump() << " -> " << answer.body;
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << c.body.dump() << " -> " << answer.body;
  }
}

// Takes one event's tiers from refused input through sales to deletion. The steps build on each
// other: the tiers are created as General, VIP, Door, and the checks by list position further down
// rely on that order.
TEST(Pricing, TiersCountTheirSalesAndRulesAndADeletedTierKeepsItsOrders) {
  server_process server;
  organiser_api owner(server, "+15550150000");
  organiser_api buyer(server, "+15550150001");
  const std::int64_t event = owner.create_event("Tiered night");
  const std::string tiers = event_path(event, "/pricing/tiers");

  // Each body breaks one rule. The blank name counts as empty, 81 characters is one past the
  // limit, and "50" and "yes" show that strings are not converted to numbers or booleans.
  expect_refused(owner, tiers,
                 {
                     {nlohmann::json::object(), 400, "'name' is required"},
                     {{{"name", "  "}}, 400, "'name' must not be empty"},
                     {{{"name", std::string(81, 'x')}}, 400, "'name' must be at most 80"},
                     {{{"name", "VIP"}, {"capacity", -1}}, 400, "'capacity'"},
                     {{{"name", "VIP"}, {"capacity", "50"}}, 400, "'capacity'"},
                     {{{"name", "VIP"}, {"isActive", "yes"}}, 400, "'isActive'"},
                     {{{"name", "VIP"}, {"priceCents", 1.5}}, 400, "'priceCents'"},
                 });
  // Counted in the table itself, so a row left behind by a refused request shows up even if the
  // API would not list it.
  EXPECT_EQ(run_sql(server, "SELECT COUNT(*) FROM ticket_tiers").first().integer(0), 0);

  auto general = owner.post(tiers, {{"name", " General "}, {"priceCents", 2500}});
  ASSERT_EQ(general.status, 201) << general.body;
  EXPECT_EQ(general.json().at("name"), "General");
  EXPECT_EQ(general.json().at("isActive"), true) << "on sale unless asked otherwise";
  EXPECT_TRUE(general.json().at("capacity").is_null());
  const std::int64_t general_id = general.json().at("id");
  auto vip = owner.post(tiers, {{"name", "VIP"}, {"capacity", 50}, {"isActive", false}});
  ASSERT_EQ(vip.status, 201) << vip.body;
  const std::int64_t vip_id = vip.json().at("id");
  auto unlimited = owner.post(tiers, {{"name", "Door"}, {"capacity", 0}});
  ASSERT_EQ(unlimited.status, 201);
  EXPECT_TRUE(unlimited.json().at("capacity").is_null()) << "0 means no limit";

  const std::string vip_rules = tiers + "/" + std::to_string(vip_id) + "/pricing";
  // In the last case both dates are valid on their own; only their order, an end one month before
  // the start, is at fault.
  expect_refused(owner, vip_rules,
                 {
                     {{{"priceCents", 100}}, 400, "'name' is required"},
                     {{{"name", "Early bird"}}, 400, "'priceCents' is required"},
                     {{{"name", "Early bird"}, {"priceCents", -5}}, 400, "'priceCents'"},
                     {{{"name", "Early bird"}, {"priceCents", 100}, {"startsAt", "soon"}}, 400, "'startsAt'"},
                     {{{"name", "Early bird"},
                       {"priceCents", 100},
                       {"startsAt", "2030-05-01T00:00:00Z"},
                       {"endsAt", "2030-04-01T00:00:00Z"}},
                      400,
                      "'endsAt'"},
                 });
  auto early = owner.post(vip_rules, {{"name", "Early bird"},
                                      {"priceCents", 4000},
                                      {"startsAt", "2030-04-01T00:00:00Z"},
                                      {"endsAt", "2030-05-01T00:00:00Z"}});
  ASSERT_EQ(early.status, 201) << early.body;
  EXPECT_EQ(early.json().at("endsAt"), "2030-05-01T00:00:00.000Z");
  // A rule may leave out both dates, unlike the one before it.
  auto late = owner.post(vip_rules, {{"name", "Last minute"}, {"priceCents", 6000}});
  ASSERT_EQ(late.status, 201) << late.body;
  // The body is a valid rule, so the 404 can only come from the unknown tier.
  EXPECT_EQ(owner.post(tiers + "/999999/pricing", {{"name", "x"}, {"priceCents", 1}}).status, 404);

  // soldCount adds up tickets, not orders: General must come to 3 + 9 = 12, not 2 for the paid
  // orders and not 16 with the refunded 4. VIP gets its 2 although it is not on sale, because
  // sell() does not go through the API.
  sell(server, event, general_id, buyer.user_id(), 3);
  sell(server, event, general_id, buyer.user_id(), 9);
  sell(server, event, general_id, buyer.user_id(), 4, "refunded");
  sell(server, event, vip_id, buyer.user_id(), 2);

  auto listed = owner.get(tiers);
  ASSERT_EQ(listed.status, 200) << listed.body;
  auto list = listed.json();
  // ASSERT, because the indexing below only makes sense when all three tiers are there.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].at("id"), general_id) << "oldest first";
  EXPECT_EQ(list[0].at("soldCount"), 12) << "paid orders only";
  EXPECT_EQ(list[0].at("pricingRules").size(), 0u);
  EXPECT_EQ(list[1].at("soldCount"), 2);
  EXPECT_EQ(list[1].at("capacity"), 50);
  EXPECT_EQ(list[1].at("isActive"), false);
  ASSERT_EQ(list[1].at("pricingRules").size(), 2u);
  EXPECT_EQ(list[1].at("pricingRules")[0].at("name"), "Early bird");
  EXPECT_EQ(list[2].at("soldCount"), 0);

  // Deleting a rule: only through its own tier and event.
  const std::int64_t early_id = early.json().at("id");
  EXPECT_EQ(owner.del(tiers + "/" + std::to_string(general_id) + "/pricing/" + std::to_string(early_id)).status, 404);
  // Success here also shows that the attempt through the General tier removed nothing. Repeating
  // the delete then finds no rule.
  EXPECT_EQ(owner.del(vip_rules + "/" + std::to_string(early_id)).status, 200);
  EXPECT_EQ(owner.del(vip_rules + "/" + std::to_string(early_id)).status, 404);
  EXPECT_EQ(owner.get(tiers).json()[1].at("pricingRules").size(), 1u);

  // Deleting a tier with sales takes it off the list and off sale; its orders and revenue stay.
  const std::int64_t revenue_before =
      run_sql(server, "SELECT SUM(gross_cents) FROM orders WHERE event_id = $1", {event}).first().integer(0);
  // The sum taken above has no status filter, so it includes the refunded order: 7500 + 22500 +
  // 10000 for General and 5000 for VIP, 45000 in all. Deleting General must leave that figure
  // alone.
  ASSERT_EQ(owner.del(tiers + "/" + std::to_string(general_id)).status, 200);
  EXPECT_EQ(owner.del(tiers + "/" + std::to_string(general_id)).status, 404) << "already gone";
  // A deleted tier takes no new rules either; it answers like a tier that never existed.
  EXPECT_EQ(
      owner.post(tiers + "/" + std::to_string(general_id) + "/pricing", {{"name", "x"}, {"priceCents", 1}}).status,
      404);
  auto after = owner.get(tiers).json();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(find_by_id(after, general_id), nullptr);
  // Two paid orders and the refunded one, all still pointing at the deleted tier.
  EXPECT_EQ(run_sql(server, "SELECT COUNT(*) FROM orders WHERE tier_id = $1", {general_id}).first().integer(0), 3);
  EXPECT_EQ(run_sql(server, "SELECT SUM(gross_cents) FROM orders WHERE event_id = $1", {event}).first().integer(0),
            revenue_before);
  // The tier's row is still in the table with its flag cleared, which is what the remaining orders
  // refer to.
  EXPECT_EQ(run_sql(server, "SELECT is_active FROM ticket_tiers WHERE id = $1", {general_id}).first().integer(0), 0);
}

// The stranger is signed in but has no part in the event. One tier, one rule and one code are
// created first, so that the paths tried below name things that really exist.
TEST(Pricing, OnlyThoseWithAccessReachAnyPricingOrPromoRoute) {
  server_process server;
  organiser_api owner(server, "+15550150100");
  organiser_api stranger(server, "+15550150101");
  const std::int64_t event = owner.create_event("Guarded night");
  // No status check is needed in this set-up: if a create is refused, the answer has no "id" and
  // at() throws, which ends the test.
  const std::int64_t tier = owner.post(event_path(event, "/pricing/tiers"), {{"name", "General"}}).json().at("id");
  const std::int64_t rule = owner
                                .post(event_path(event, "/pricing/tiers/" + std::to_string(tier) + "/pricing"),
                                      {{"name", "Early"}, {"priceCents", 100}})
                                .json()
                                .at("id");
  const std::int64_t code =
      owner
          .post(event_path(event, "/promo-codes"), {{"code", "GUARD"}, {"discountType", "fixed"}, {"discountValue", 5}})
          .json()
          .at("id");
  const std::string t = "/pricing/tiers/" + std::to_string(tier);
  // `body` is used for POST and PATCH only; the GET and DELETE cases carry null.
  struct kase {
    std::string method, rest;
    nlohmann::json body;
  };
  // The bodies are valid ones, so a route that let the stranger in would carry out the change
  // rather than stop at validation.
  const kase cases[] = {
      {"GET", "/pricing/tiers", nullptr},
      {"POST", "/pricing/tiers", {{"name", "Mine now"}}},
      {"DELETE", t, nullptr},
      {"POST", t + "/pricing", {{"name", "Free"}, {"priceCents", 0}}},
      {"DELETE", t + "/pricing/" + std::to_string(rule), nullptr},
      {"GET", "/promo-codes", nullptr},
      {"POST", "/promo-codes", {{"code", "STEAL"}, {"discountType", "percentage"}, {"discountValue", 100}}},
      {"PATCH", "/promo-codes/" + std::to_string(code), {{"isActive", false}}},
      {"DELETE", "/promo-codes/" + std::to_string(code), nullptr},
  };
  // The second id belongs to no event. Expecting 404 for both means a stranger cannot tell an
  // event that exists from one that does not. With nine routes that makes 18 requests.
  for (const std::int64_t id : {event, std::int64_t{999999}}) {
    for (const auto& c : cases) {
      const std::string path = event_path(id, c.rest);
      // A method other than the three named falls through to DELETE, so a new kind of case needs
      // its own branch here.
      auto answer = c.method == "GET"     ? stranger.get(path)
                    : c.method == "POST"  ? stranger.post(path, c.body)
                    : c.method == "PATCH" ? stranger.patch(path, c.body)
                                          : stranger.del(path);
      EXPECT_EQ(answer.status, 404) << c.method << " " << path << " -> " << answer.body;
    }
  }
  // Nothing changed for the owner.
  auto tiers = owner.get(event_path(event, "/pricing/tiers")).json();
  // Either forbidden POST would have made a second tier or rule, and either DELETE would have left
  // none.
  ASSERT_EQ(tiers.size(), 1u);
  EXPECT_EQ(tiers[0].at("pricingRules").size(), 1u);
  auto codes = owner.get(event_path(event, "/promo-codes")).json();
  ASSERT_EQ(codes.size(), 1u);
  // Still true, so the stranger's PATCH to false did not get through.
  EXPECT_EQ(codes[0].at("isActive"), true);
}

// Follows promo codes through their whole life. The second event is there to show that both
// uniqueness and access by id stop at the event.
TEST(PromoCodes, CreateValidatesToggleAndDeleteAndCodesAreUniquePerEventWhateverTheirCase) {
  server_process server;
  organiser_api owner(server, "+15550150200");
  const std::int64_t event = owner.create_event("Promo night");
  const std::int64_t other_event = owner.create_event("Other night");
  const std::string codes = event_path(event, "/promo-codes");

  // Each body has one fault, so the message must name that field. Two characters, a space and
  // accented letters are all refused in a code. The upper bound of 100 is for percentages: a fixed
  // discount of 500 is accepted further down.
  expect_refused(
      owner, codes,
      {
          {{{"discountType", "percentage"}, {"discountValue", 10}}, 400, "'code' is required"},
          {{{"code", "AB"}, {"discountType", "percentage"}, {"discountValue", 10}}, 400, "'code'"},
          {{{"code", "SUMMER SALE"}, {"discountType", "percentage"}, {"discountValue", 10}}, 400, "'code'"},
          {{{"code", "ÉTÉ2030"}, {"discountType", "percentage"}, {"discountValue", 10}}, 400, "'code'"},
          {{{"code", "SUMMER"}, {"discountValue", 10}}, 400, "'discountType' is required"},
          {{{"code", "SUMMER"}, {"discountType", "bogof"}, {"discountValue", 10}}, 400, "'discountType'"},
          {{{"code", "SUMMER"}, {"discountType", "percentage"}}, 400, "'discountValue' is required"},
          {{{"code", "SUMMER"}, {"discountType", "percentage"}, {"discountValue", 0}}, 400, "'discountValue'"},
          {{{"code", "SUMMER"}, {"discountType", "percentage"}, {"discountValue", 101}},
           400,
           "'discountValue' must be a whole number from 1 to 100"},
          {{{"code", "SUMMER"}, {"discountType", "fixed"}, {"discountValue", -500}}, 400, "'discountValue'"},
          {{{"code", "SUMMER"}, {"discountType", "fixed"}, {"discountValue", 500}, {"maxUses", -1}}, 400, "'maxUses'"},
          {{{"code", "SUMMER"}, {"discountType", "fixed"}, {"discountValue", 500}, {"isPublic", 1}}, 400, "'isPublic'"},
          {{{"code", "SUMMER"}, {"discountType", "fixed"}, {"discountValue", 500}, {"expiresAt", "May"}},
           400,
           "'expiresAt'"},
      });
  EXPECT_EQ(run_sql(server, "SELECT COUNT(*) FROM promo_codes").first().integer(0), 0);

  // Only the required fields are sent, so the checks after this pin the defaults: active, not
  // public, no use limit, no expiry.
  auto summer = owner.post(codes, {{"code", "Summer15"}, {"discountType", "percentage"}, {"discountValue", 15}});
  ASSERT_EQ(summer.status, 201) << summer.body;
  EXPECT_EQ(summer.json().at("usedCount"), 0);
  EXPECT_EQ(summer.json().at("isActive"), true);
  EXPECT_EQ(summer.json().at("isPublic"), false);
  EXPECT_TRUE(summer.json().at("maxUses").is_null());
  EXPECT_TRUE(summer.json().at("expiresAt").is_null());
  // Sets the optional fields to something other than their defaults, so one that was ignored would
  // show.
  auto five = owner.post(codes, {{"code", "FIVE-OFF"},
                                 {"discountType", "fixed"},
                                 {"discountValue", 500},
                                 {"maxUses", 100},
                                 {"isPublic", true},
                                 {"isActive", false},
                                 {"expiresAt", "2030-06-30T23:00:00Z"}});
  ASSERT_EQ(five.status, 201) << five.body;
  EXPECT_EQ(five.json().at("maxUses"), 100);
  EXPECT_EQ(five.json().at("expiresAt"), "2030-06-30T23:00:00.000Z");

  // The first spelling is an exact repeat, the others differ in case only. Discount type and value
  // differ from the original, so the code alone decides the conflict.
  for (const char* again : {"Summer15", "SUMMER15", "summer15"}) {
    auto dup = owner.post(codes, {{"code", again}, {"discountType", "fixed"}, {"discountValue", 100}});
    EXPECT_EQ(dup.status, 409) << again << " -> " << dup.body;
  }
  EXPECT_EQ(owner
                .post(event_path(other_event, "/promo-codes"),
                      {{"code", "SUMMER15"}, {"discountType", "percentage"}, {"discountValue", 15}})
                .status,
            201)
      << "another event may use the same code";

  auto list = owner.get(codes).json();
  // Two, because the three refused repeats added nothing and the other event's code does not
  // appear here.
  ASSERT_EQ(list.size(), 2u);
  // The spelling is kept as typed, although comparison ignores case.
  EXPECT_EQ(list[0].at("code"), "Summer15");
  EXPECT_EQ(list[1].at("code"), "FIVE-OFF");
  EXPECT_EQ(list[1].at("isActive"), false);

  const std::string five_path = codes + "/" + std::to_string(five.json().at("id").get<std::int64_t>());
  // A PATCH without the flag is an error, not a silent no-op, and the string "true" does not count
  // as a boolean.
  EXPECT_EQ(owner.patch(five_path, nlohmann::json::object()).status, 400);
  EXPECT_EQ(owner.patch(five_path, {{"isActive", "true"}}).status, 400);
  // FIVE-OFF was created inactive, so switching it on first is a visible change. Each switch is
  // read back through a new GET rather than trusted from the PATCH answer.
  auto on = owner.patch(five_path, {{"isActive", true}});
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_EQ(owner.get(codes).json()[1].at("isActive"), true);
  EXPECT_EQ(owner.patch(five_path, {{"isActive", false}}).status, 200);
  EXPECT_EQ(owner.get(codes).json()[1].at("isActive"), false);
  EXPECT_EQ(owner.patch(codes + "/999999", {{"isActive", true}}).status, 404);
  // A code id of one event is not reachable through another.
  EXPECT_EQ(
      owner.del(event_path(other_event, "/promo-codes/") + std::to_string(five.json().at("id").get<std::int64_t>()))
          .status,
      404);

  ASSERT_EQ(owner.del(five_path).status, 200);
  EXPECT_EQ(owner.del(five_path).status, 404);
  EXPECT_EQ(owner.get(codes).json().size(), 1u);
  // Once deleted, the code is free again.
  EXPECT_EQ(owner.post(codes, {{"code", "five-off"}, {"discountType", "fixed"}, {"discountValue", 200}}).status, 201);
}

// Works on the table directly, without placing orders, to show that the limit holds in the data
// and not just in the route's own checks.
TEST(PromoCodes, RedemptionsNeverPassTheLimitInTheData) {
  server_process server;
  organiser_api owner(server, "+15550150300");
  const std::int64_t event = owner.create_event("Limited night");
  auto code = owner.post(event_path(event, "/promo-codes"),
                         {{"code", "TWO"}, {"discountType", "fixed"}, {"discountValue", 100}, {"maxUses", 2}});
  ASSERT_EQ(code.status, 201) << code.body;
  // Kept as text because it is joined into the SQL below; sql_fails takes no parameters.
  const std::string id = std::to_string(code.json().at("id").get<std::int64_t>());
  // Redeeming is a conditional update bounded by the limit; the table refuses anything past it.
  const std::string redeem =
      "UPDATE promo_codes SET used_count = used_count + 1 WHERE id = " + id + " AND used_count < max_uses";
  // With a limit of 2 the count goes 0, 1, 2. The third update matches no row, since 2 < 2 is
  // false, and an update that touches nothing still succeeds, so run_sql does not throw.
  for (int i = 0; i < 3; ++i) run_sql(server, redeem);
  EXPECT_EQ(owner.get(event_path(event, "/promo-codes")).json()[0].at("usedCount"), 2);
  // Without the condition the same step past the limit has to fail in the table itself.
  EXPECT_TRUE(sql_fails(server, "UPDATE promo_codes SET used_count = 3 WHERE id = " + id));
  // A value of 150 is no problem for a fixed discount; turning it into a percentage puts it over
  // 100.
  EXPECT_TRUE(sql_fails(server, "UPDATE promo_codes SET discount_value = 150, discount_type = 'percentage'"));
}

// A check for an existing code before the insert is not enough here, as several requests may pass
// it together. The losers must also get a clean 409 rather than a server error.
TEST(PromoCodes, ConcurrentCreatesOfOneCodeInDifferentCasesMakeOneCode) {
  server_process server;
  organiser_api owner(server, "+15550150400");
  const std::int64_t event = owner.create_event("Busy night");
  // The parallel requests use the plain clients handed out by all_at_once, not `owner`, so the
  // full URL and the token are fetched beforehand.
  const std::string url = server.url(event_path(event, "/promo-codes"));
  const std::string token = owner.tokens().access_token;
  // One word in six spellings, one per request; the array must have as many entries as the count
  // passed to all_at_once, because `i` indexes it.
  const char* spellings[] = {"rush", "RUSH", "Rush", "rUsH", "ruSH", "RUsh"};
  auto answers = all_at_once(6, [&](int i, http_client& client) {
    return client.post_json(url, {{"code", spellings[i]}, {"discountType", "percentage"}, {"discountValue", 20}},
                            token);
  });
  int created = 0;
  for (const auto& a : answers) {
    if (a.status == 201)
      ++created;
    else
      EXPECT_EQ(a.status, 409) << a.body;
  }
  EXPECT_EQ(created, 1);
  // The stored result is checked too, in case a request answered 409 yet left a row.
  EXPECT_EQ(owner.get(event_path(event, "/promo-codes")).json().size(), 1u);
}

// Two limits are used up in turn: the tier's 3 tickets, then the code's 2 uses. The first order
// takes one of each, and the later counts depend on that.
TEST(Orders, ATierSellsAtItsCurrentPriceWithinItsCapacityAndCodesStopAtTheirLimit) {
  server_process server;
  organiser_api owner(server, "+15550150500");
  organiser_api buyer(server, "+15550150501");
  const std::int64_t event = owner.create_event("Ticketed night");
  const std::string tiers = event_path(event, "/pricing/tiers");
  auto general = owner.post(tiers, {{"name", "General"}, {"priceCents", 2500}, {"capacity", 3}});
  ASSERT_EQ(general.status, 201) << general.body;
  const auto tier = general.json().at("id").get<std::int64_t>();
  // An early-bird price in force now, and a later one that is not yet.
  ASSERT_EQ(
      owner.post(tiers + "/" + std::to_string(tier) + "/pricing", {{"name", "Early"}, {"priceCents", 2000}}).status,
      201);
  ASSERT_EQ(owner
                .post(tiers + "/" + std::to_string(tier) + "/pricing",
                      {{"name", "Late"}, {"priceCents", 4000}, {"startsAt", "2099-01-01T00:00:00.000Z"}})
                .status,
            201);
  auto code = owner.post(event_path(event, "/promo-codes"),
                         {{"code", "Half"}, {"discountType", "percentage"}, {"discountValue", 50}, {"maxUses", 2}});
  ASSERT_EQ(code.status, 201) << code.body;
  const std::string orders = event_path(event, "/orders");

  // The undated rule replaces the tier's 2500 with 2000, the one from 2099 does not apply yet, and
  // the code takes 50 percent off: 2000 - 1000 = 1000. The odd spelling shows that codes are
  // matched without regard to case.
  auto first = buy_tickets(buyer, event, {{"tierId", tier}, {"quantity", 1}, {"promoCode", "hALF"}});
  EXPECT_EQ(first.at("tierId"), tier);
  EXPECT_EQ(first.at("discountCents"), 1000) << "half of the early-bird price";
  EXPECT_EQ(first.at("grossCents"), 1000);

  // Here the text is looked for in the whole answer body, not just its message.
  struct refusal_case {
    nlohmann::json body;
    long status;
    std::string message_part;
  };
  // One of the 3 tickets is gone, so an order for 3 is refused whole, naming the 2 left, rather
  // than cut down to fit.
  for (const auto& c : std::vector<refusal_case>{
           {{{"tierId", 999999}}, 400, "'tierId'"},
           {{{"tierId", "one"}}, 400, "'tierId'"},
           {{{"tierId", tier}, {"promoCode", "NOPE"}}, 400, "'promoCode'"},
           {{{"tierId", tier}, {"quantity", 3}}, 409, "Only 2 tickets"},
       }) {
    auto answer = buyer.post(orders, c.body);
    EXPECT_EQ(answer.status, c.status) << c.body.dump() << " -> " << answer.body;
    EXPECT_NE(answer.body.find(c.message_part), std::string::npos) << answer.body;
  }

  // Six orders at once for the two tickets left.
  const std::string url = server.url(orders);
  const std::string token = buyer.tokens().access_token;
  // Exactly two may succeed. That also shows the refused orders above held no tickets back.
  auto answers = all_at_once(6, [&](int, http_client& client) {
    return client.post_json(url, {{"tierId", tier}, {"quantity", 1}}, token);
  });
  int sold = 0;
  for (const auto& a : answers) {
    if (a.status == 201) {
      ++sold;
      // soldCount covers paid orders only, so each order is paid before the tier is read again.
      // Payment starts after all six answers are in, so it was the unpaid orders that already used
      // up the capacity.
      ASSERT_EQ(pay_order(buyer, a.json()).status, 200);
    } else {
      EXPECT_EQ(a.status, 409) << a.body;
    }
  }
  EXPECT_EQ(sold, 2);
  auto listed = owner.get(tiers).json();
  // The first order's ticket plus the two just sold.
  EXPECT_EQ(listed[0].at("soldCount"), 3);

  // This tier has no capacity, so the code's limit is the only thing left that can turn an order
  // away.
  auto second = owner.post(tiers, {{"name", "Open"}, {"priceCents", 1000}});
  ASSERT_EQ(second.status, 201);
  const auto open_tier = second.json().at("id").get<std::int64_t>();
  auto redemptions = all_at_once(5, [&](int, http_client& client) {
    return client.post_json(url, {{"tierId", open_tier}, {"promoCode", "HALF"}}, token);
  });
  int discounted = 0;
  for (const auto& a : redemptions) {
    if (a.status == 201) {
      ++discounted;
      // Half of 1000 for one ticket, which is what an order without a quantity gets.
      EXPECT_EQ(a.json().at("grossCents"), 500);
    } else {
      EXPECT_EQ(a.status, 409) << a.body;
      EXPECT_NE(a.body.find("used up"), std::string::npos) << a.body;
    }
  }
  EXPECT_EQ(discounted, 1) << "one use was left after the first order";
  // None of these last orders was paid, so a code's use is counted when the order is placed.
  EXPECT_EQ(owner.get(event_path(event, "/promo-codes")).json()[0].at("usedCount"), 2);
}

}  // namespace
}  // namespace tavelo::testing
