#pragma once
// Pages of a list: ?page=N&limit=M, answered as {"items", "page", "limit", "hasNext"}.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "http/message.hpp"

namespace tavelo::social {

inline constexpr std::int64_t default_page_size = 20;
// A screenful and then some; a larger limit is served as this many.
inline constexpr std::int64_t max_page_size = 50;
// Feeds are read from the newest end; past this many pages a feed answers an empty page rather
// than read ever deeper into the indexes.
inline constexpr std::int64_t max_feed_pages = 50;

struct page_request {
  std::int64_t page = 1;
  std::int64_t limit = default_page_size;

  std::int64_t offset() const { return (page - 1) * limit; }
  bool beyond_end() const { return page > max_feed_pages; }
};

result<page_request> read_page_request(const http::request& req);

// The answer for a page read with one extra row: that row only says whether another page follows.
nlohmann::json page_json(std::vector<nlohmann::json> items, const page_request& page, bool has_next);

}  // namespace tavelo::social
