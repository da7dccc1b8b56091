#pragma once
// The organiser's contacts a page at a time: first everyone who joined their events, most recently
// seen first, then the contacts they imported, newest first.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::contacts {

struct contact_query {
  std::int64_t page = 1;
  std::int64_t limit = 20;
  std::string search;  // found anywhere in names, user name, e-mail or phone; empty for all
};

// {"contacts", "total", "page", "limit", "hasNext"}
result<nlohmann::json> contact_page(store::connection& conn, std::int64_t owner_id, const contact_query& q);

}  // namespace tavelo::contacts
