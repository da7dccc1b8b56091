#pragma once
// A user's own notifications: the newest page, the unread count, and marking read. Every
// operation is scoped to the caller; another user's notification is a 404, as one that does not exist.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::notifications {

// A page holds what fits on one screen; the list is for catching up, not for an archive.
constexpr std::int64_t max_page_size = 50;
// Past this page nobody scrolls; a bound keeps OFFSET cheap.
constexpr std::int64_t max_page = 100;

result<nlohmann::json> list_page(store::connection& conn, std::int64_t user_id, std::int64_t page, std::int64_t limit);
result<std::int64_t> unread_count(store::connection& conn, std::int64_t user_id);
// True when it was unread. 404 when it is not the user's.
result<bool> mark_read(store::connection& conn, std::int64_t user_id, std::int64_t notification_id);
// How many were unread.
result<std::int64_t> mark_all_read(store::connection& conn, std::int64_t user_id);

}  // namespace tavelo::notifications
