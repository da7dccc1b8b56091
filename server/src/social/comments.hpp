#pragma once
// Comments under a post, oldest first as a conversation reads.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "social/viewer.hpp"
#include "store/database.hpp"

namespace tavelo::social {

// {"comments": [...]}: the newest comments of a post the viewer can see (404 otherwise).
result<nlohmann::json> list_comments(store::connection& conn, std::int64_t post_id, const viewer& v);

// Adds a comment from the body's "text" and answers it as the list shows it. Runs its own transaction.
result<nlohmann::json> add_comment(store::connection& conn, std::int64_t post_id, const viewer& v,
                                   const nlohmann::json& body, std::int64_t now_ms);

}  // namespace tavelo::social
