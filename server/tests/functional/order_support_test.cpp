/*
 * Builds order URLs under an event and runs a purchase as two HTTP requests, placing and then
 * paying. Placing throws on an unexpected answer, while paying returns whatever the server said so
 * that tests can check refusals. Buying chains the two and throws unless the order ends paid.
 */
#include "order_support_test.hpp"

#include <stdexcept>

namespace tavelo::testing {

std::string orders_path(std::int64_t event_id) { return "/api/events/" + std::to_string(event_id) + "/orders"; }

std::string order_path(std::int64_t event_id, std::int64_t order_id, const std::string& tail) {
  return orders_path(event_id) + "/" + std::to_string(order_id) + tail;
}

nlohmann::json place_order(organiser_api& buyer, std::int64_t event_id, const nlohmann::json& body) {
  auto placed = buyer.post(orders_path(event_id), body);
  if (placed.status != 201) throw std::runtime_error("place order: " + std::to_string(placed.status) + placed.body);
  return placed.json();
}

http_answer pay_order(organiser_api& buyer, const nlohmann::json& order, std::string_view token) {
  // Both ids are read from the order's JSON, so pass the body that placing returned.
  return buyer.post(order_path(order.at("eventId").get<std::int64_t>(), order.at("id").get<std::int64_t>(), "/pay"),
                    {{"paymentToken", std::string(token)}});
}

nlohmann::json buy_tickets(organiser_api& buyer, std::int64_t event_id, const nlohmann::json& body) {
  auto paid = pay_order(buyer, place_order(buyer, event_id, body));
  if (paid.status != 200 || paid.json().at("status") != "paid") {
    throw std::runtime_error("pay order: " + std::to_string(paid.status) + paid.body);
  }
  return paid.json();
}

}  // namespace tavelo::testing
