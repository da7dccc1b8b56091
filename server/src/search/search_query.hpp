#pragma once
// Free-text search over people, venues and the events the caller may see.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "media/public_urls.hpp"
#include "store/database.hpp"

namespace tavelo::search {

// A search box holds a few words; longer texts are not searches.
constexpr std::size_t max_query_bytes = 200;
// Words past these add nothing a person could tell apart.
constexpr std::size_t max_query_words = 6;
// One screen of results.
constexpr std::size_t max_results = 20;

// {"results": [...]} best first; an empty list for a text without letters or digits.
result<nlohmann::json> run_search(store::connection& conn, std::int64_t viewer_id, std::string_view text,
                                  const media::public_urls& urls);

}  // namespace tavelo::search
