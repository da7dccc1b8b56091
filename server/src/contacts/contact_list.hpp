#pragma once
// The organiser's contacts a page at a time: first everyone who joined their events, most recently
// seen first, then the contacts they imported, newest first.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::contacts {

struct contact_query {
  std::int64_t page = 1;
  std::int64_t limit = 20;
  std::string search;  // found anywhere in names, user name, e-mail or phone; empty for all
};

// {"contacts", "total", "totalIsLowerBound", "page", "limit", "hasNext"}. A search that finds many
// contacts counts only so far: then "total" is how many at least and "totalIsLowerBound" is true.
result<nlohmann::json> contact_page(store::connection& conn, std::int64_t owner_id, const contact_query& q);

// How many contacts the search finds (all of them without one), counted exactly.
result<std::int64_t> contact_count(store::connection& conn, std::int64_t owner_id, std::string_view search);

}  // namespace tavelo::contacts
