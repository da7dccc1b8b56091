#pragma once
// Buying tickets through the real server the way a buyer does: place the order, then pay it with
// the local payment service's test card.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "organiser_api.hpp"

namespace tavelo::testing {

// The token the local payment service captures; any other is declined.
inline constexpr std::string_view test_card = "tok_local_test_card";

std::string orders_path(std::int64_t event_id);
std::string order_path(std::int64_t event_id, std::int64_t order_id, const std::string& tail = "");

// Places an order (201 pending) and answers it; throws on any other answer.
nlohmann::json place_order(organiser_api& buyer, std::int64_t event_id, const nlohmann::json& body = {{"quantity", 1}});
// Pays a placed order with `token`.
http_answer pay_order(organiser_api& buyer, const nlohmann::json& order, std::string_view token = test_card);
// Places and pays an order; answers the paid order. Throws when it does not end paid.
nlohmann::json buy_tickets(organiser_api& buyer, std::int64_t event_id, const nlohmann::json& body = {{"quantity", 1}});

}  // namespace tavelo::testing
