#pragma once
// Requests fired together, for the tests that count what concurrency does to a rule.
#include <functional>
#include <vector>

#include "http_client.hpp"

namespace tavelo::testing {

// Runs one request per thread, each with its own client, all released at once, and answers the
// answers in thread order.
std::vector<http_answer> all_at_once(int count, const std::function<http_answer(int, http_client&)>& request);

}  // namespace tavelo::testing
