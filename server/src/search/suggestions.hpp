#pragma once
// What the search view offers before anything is typed: the caller's recent searches (recorded
// when a result is opened, not on every keystroke) and people followed by the people they follow.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::search {

// The view lists five of each; a few more than that is all anybody scrolls back through.
constexpr std::int64_t recent_searches_listed = 5;
constexpr std::int64_t recent_searches_kept = 20;
constexpr std::int64_t mutual_suggestions_listed = 5;
// Display names are a result's title.
constexpr std::size_t max_display_name_bytes = 200;

// The same text folded (case, accents, blanks) is one entry, moved to the top with its latest spelling.
result<void> record_recent(store::connection& conn, std::int64_t user_id, const std::string& query,
                           const std::optional<std::string>& display_name, std::int64_t now_ms);

result<nlohmann::json> suggestions(store::connection& conn, std::int64_t user_id);

}  // namespace tavelo::search
