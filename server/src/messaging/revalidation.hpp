#pragma once
// Answers for polled reads: an ETag over the body, and a 304 without the body when the client
// already holds it. The browser keeps the body and revalidates on its own ("no-cache"), so a poll
// that finds nothing new costs the server its reads but not the transfer.
#include <nlohmann/json.hpp>

#include "http/message.hpp"

namespace tavelo::messaging {

http::response revalidated_json(const http::request& req, const nlohmann::json& body);

}  // namespace tavelo::messaging
