#pragma once
// Orders as stored: placing one, reading one, and moving its status along the allowed table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "orders/order_status.hpp"
#include "store/database.hpp"

namespace tavelo::orders {

// Every price on this server is in US cents.
inline constexpr std::string_view order_currency = "usd";

struct order {
  std::int64_t id = 0;
  std::int64_t event_id = 0;
  std::int64_t buyer_id = 0;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> tier_id;
  std::optional<std::int64_t> promo_code_id;
  std::int64_t discount_cents = 0;
  std::int64_t gross_cents = 0;  // what the buyer pays
  std::int64_t fee_cents = 0;
  std::int64_t net_cents = 0;
  order_status status = order_status::pending;
  // Orders placed before payments were captured carry none.
  std::optional<std::string> payment_reference;
  std::optional<std::int64_t> expires_at;
  std::optional<std::int64_t> captured_at;
  std::optional<std::int64_t> event_end_at;
  std::optional<std::string> failure_message;
  std::int64_t created_at = 0;

  // Still waiting for its money, and still holding its seats.
  bool awaiting_payment(std::int64_t now_ms) const {
    return status == order_status::pending && expires_at.value_or(0) > now_ms;
  }
};

nlohmann::json to_json(const order& o);

struct new_order {
  std::int64_t event_id = 0;
  std::int64_t buyer_id = 0;
  std::int64_t quantity = 0;
  std::optional<std::int64_t> tier_id;
  std::optional<std::int64_t> promo_code_id;
  std::int64_t discount_cents = 0;
  std::int64_t gross_cents = 0;
  std::int64_t fee_cents = 0;
  std::optional<std::int64_t> event_end_at;
  std::int64_t expires_at = 0;
};

// A pending order with a fresh payment reference.
result<order> insert_order(store::connection& conn, const new_order& o, std::int64_t now_ms);

result<std::optional<order>> find_order(store::connection& conn, std::int64_t event_id, std::int64_t order_id);
result<std::optional<order>> find_by_reference(store::connection& conn, std::string_view reference);

// Moves the order along `move` when it is still in move.from; a pending order is paid only before
// its time runs out, and expires only after. Answers the order as moved, or nothing when it was no
// longer in move.from (another confirmation, sweep or refund came first). A move that the table
// does not allow is a bug and is refused before anything is written.
result<std::optional<order>> move_order(store::connection& conn, std::int64_t order_id, transition move,
                                        std::int64_t now_ms, std::optional<std::string> failure_message = {});

// pending -> expired for up to `batch` orders whose time ran out; with `skip_locked`, rows another
// transaction holds (a capture being confirmed) are left for the next pass. Answers the moved ones.
result<std::vector<order>> expire_overdue(store::connection& conn, bool skip_locked, std::int64_t now_ms,
                                          std::int64_t batch);

// A pending order whose payment the service is still processing keeps its seats until `until`.
result<void> extend_payment_time(store::connection& conn, std::int64_t order_id, std::int64_t until,
                                 std::int64_t now_ms);

}  // namespace tavelo::orders
