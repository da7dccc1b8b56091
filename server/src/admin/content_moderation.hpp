#pragma once
// Moderation of events and posts. Deleting from the console is soft: the row leaves every
// user-facing read at once and can be restored for restore_window_ms; the purge job removes it for
// good afterwards (see purge_job.hpp). Events are reviewed after they leave draft (the rules are in
// events/event_status.hpp): approving keeps one public; rejecting takes it back to draft and hides
// it from everybody but its organisers until an administrator approves it, even once its owner
// puts it forward again. Each change checks the actor is still an administrator inside its
// transaction.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::admin {

constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;
// Long enough to notice a mistaken deletion after a holiday, short enough that removed content
// does not linger in storage.
constexpr std::int64_t restore_window_ms = 30 * day_ms;

enum class content_kind { event, post };

// {events: [...], page, limit, hasNext}: newest first; each with its reviewState ("pending" while it
// awaits review) and the reviewDecision taken before.
result<nlohmann::json> event_page(store::connection& conn, std::int64_t page, std::int64_t limit);
// {posts: [...], page, limit, hasNext}: newest first.
result<nlohmann::json> post_page(store::connection& conn, std::int64_t page, std::int64_t limit);

result<void> soft_delete(store::connection& conn, content_kind kind, std::int64_t actor_id, std::int64_t id,
                         std::int64_t now_ms);
// 410 once the restore window has passed; 409 when it is not deleted.
result<void> restore(store::connection& conn, content_kind kind, std::int64_t actor_id, std::int64_t id,
                     std::int64_t now_ms);

enum class review_outcome { approved, rejected };
result<void> review_event(store::connection& conn, std::int64_t actor_id, std::int64_t event_id, review_outcome outcome,
                          std::int64_t now_ms);

}  // namespace tavelo::admin
