/*
 * Reads page and limit from the query string and builds the JSON answer for a page of items.
 * page_json expects the extra row to be gone already.
 */
#include "social/paging.hpp"

#include <algorithm>

#include "requests/query_string.hpp"

namespace tavelo::social {
namespace {

// Page numbers beyond this are refused as nonsense rather than served empty.
constexpr std::int64_t max_page_number = 1'000'000;
// Bounds what may be asked, not what is served: limit=200 is accepted and cut to 50.
constexpr std::int64_t max_limit_asked = 1'000'000;

}  // namespace

result<page_request> read_page_request(const http::request& req) {
  auto page = requests::query_integer(req, "page", 1, 1, max_page_number);
  if (!page) return std::unexpected(page.error());
  auto limit = requests::query_integer(req, "limit", default_page_size, 1, max_limit_asked);
  if (!limit) return std::unexpected(limit.error());
  // The cut limit is what offset() multiplies and what the answer reports.
  return page_request{*page, std::min(*limit, max_page_size)};
}

nlohmann::json page_json(std::vector<nlohmann::json> items, const page_request& page, bool has_next) {
  nlohmann::json list = nlohmann::json::array();
  for (auto& item : items) list.push_back(std::move(item));
  return {{"items", std::move(list)}, {"page", page.page}, {"limit", page.limit}, {"hasNext", has_next}};
}

}  // namespace tavelo::social
