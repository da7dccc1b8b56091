/*
 * Puts some existing people, events and a post into moderated states and records matching audit
 * entries under the administrator's id. Each step picks its rows with a query in a fixed order,
 * updates them and adds to a history list, which is inserted at the end. All of it runs in one
 * transaction, and the commit is reached only if no statement failed. Where a query finds no row,
 * that step leaves no history.
 */
#include "demo/admin_seed.hpp"

#include <fmt/format.h>

#include <vector>

#include "calendar/civil_time.hpp"
#include "demo/demo_seed.hpp"

namespace tavelo::demo {
namespace {

constexpr std::int64_t hour_ms = 60 * 60 * 1000;
// Published events left for the administrator to review; every other one was approved.
constexpr std::int64_t events_awaiting_review = 3;
// The people query asks for 3 to block, 1 to delete and 8 to verify, 12 in all, and the loop deals
// them out in that order.
constexpr std::int64_t blocked_people = 3;
constexpr std::int64_t verified_people = 8;

constexpr std::string_view administrator_sql = "SELECT id FROM users WHERE phone_number = $1";
// Generated people, oldest first, leaving out the two demo accounts.
constexpr std::string_view people_sql =
    "SELECT id, COALESCE(user_name, phone_number) FROM users WHERE role = 'user' AND phone_number NOT IN ($1, $2)"
    " ORDER BY id LIMIT $3";
constexpr std::string_view set_status_sql = "UPDATE users SET status = $2 WHERE id = $1";
constexpr std::string_view set_verified_sql = "UPDATE users SET is_verified = 1 WHERE id = $1";
// Drafts and the newest published events, as many as $2 says, keep their review state; other
// events are approved, finished and cancelled ones included. With fewer published events than $2,
// none of the published ones is approved here.
constexpr std::string_view approve_all_sql =
    "UPDATE events SET review_state = 'approved', reviewed_at = $1 WHERE status <> 'draft' AND id NOT IN"
    " (SELECT id FROM (SELECT id FROM events WHERE status = 'published' ORDER BY created_at DESC, id DESC LIMIT $2)"
    " newest)";
constexpr std::string_view one_draft_sql = "SELECT id, name FROM events WHERE status = 'draft' ORDER BY id LIMIT 1";
constexpr std::string_view reject_sql = "UPDATE events SET review_state = 'rejected', reviewed_at = $2 WHERE id = $1";
constexpr std::string_view one_approved_sql =
    "SELECT id, name FROM events WHERE review_state = 'approved' ORDER BY created_at DESC, id DESC LIMIT 1";
// The first 60 characters are enough to quote the post in the audit summary. Posts by $1, the
// administrator, are passed over.
constexpr std::string_view newest_post_sql =
    "SELECT id, substr(text, 1, 60) FROM posts WHERE author_id <> $1 ORDER BY created_at DESC, id DESC LIMIT 1";
// Marks the post and keeps its row and text, so clearing the marks is enough to bring it back.
constexpr std::string_view delete_post_sql = "UPDATE posts SET deleted_at = $2, deleted_by = $3 WHERE id = $1";
constexpr std::string_view insert_audit_sql =
    "INSERT INTO admin_audit (actor_id, action, target_type, target_id, before_state, after_state, summary,"
    " created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";

// An audit entry waiting to be inserted; before and after hold JSON text with just the fields that
// the action changed.
struct audit_row {
  std::string action;
  std::string target_type;
  std::int64_t target_id;
  std::string before;
  std::string after;
  std::string summary;
};

}  // namespace

result<void> seed_administration(store::database& db, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  // Statements go through the connection on which the transaction was begun, so they take effect
  // together at the commit.
  auto run = [&](std::string_view sql, std::initializer_list<store::value> params) -> result<store::query_result> {
    return (*conn)->query(sql, params);
  };
  auto admin = run(administrator_sql, {std::string(administrator_phone)});
  if (!admin) return std::unexpected(admin.error());
  // Without the administrator's account there is no actor for the audit rows. The call then
  // succeeds and changes nothing.
  if (admin->empty()) return {};
  const std::int64_t admin_id = admin->first().integer(0);
  std::vector<audit_row> history;

  auto people = run(people_sql, {std::string(organiser_phone), std::string(administrator_phone),
                                 blocked_people + 1 + verified_people});
  if (!people) return std::unexpected(people.error());
  // Positions 0 to 2 are blocked, 3 is deleted and 4 to 11 are verified. With only five people the
  // last group shrinks to one, and the earlier groups stay whole.
  std::int64_t index = 0;
  for (const auto& r : people->rows) {
    const std::int64_t id = r.integer(0);
    const std::string handle = "@" + r.text(1);
    if (index < blocked_people) {
      if (auto done = run(set_status_sql, {id, std::string("blocked")}); !done) return std::unexpected(done.error());
      history.push_back(
          {"user_blocked", "user", id, R"({"status":"active"})", R"({"status":"blocked"})", "Blocked " + handle});
    } else if (index == blocked_people) {
      // Deleting a person here is a change of status; the row stays, so whatever refers to its id
      // still finds it.
      if (auto done = run(set_status_sql, {id, std::string("deleted")}); !done) return std::unexpected(done.error());
      history.push_back(
          {"user_deleted", "user", id, R"({"status":"active"})", R"({"status":"deleted"})", "Deleted " + handle});
    } else {
      if (auto done = run(set_verified_sql, {id}); !done) return std::unexpected(done.error());
      history.push_back(
          {"user_verified", "user", id, R"({"isVerified":false})", R"({"isVerified":true})", "Verified " + handle});
    }
    ++index;
  }

  // Has to come before the query for an approved event, which reads the review state set here.
  // Many events may be approved, but only the newest of them gets an audit entry.
  if (auto done = run(approve_all_sql, {now_ms, events_awaiting_review}); !done) return std::unexpected(done.error());
  auto approved = run(one_approved_sql, {});
  if (!approved) return std::unexpected(approved.error());
  for (const auto& r : approved->rows) {
    history.push_back({"event_approved", "event", r.integer(0), R"({"review":"pending"})", R"({"review":"approved"})",
                       fmt::format("Approved \"{}\"", r.text(1))});
  }
  auto draft = run(one_draft_sql, {});
  if (!draft) return std::unexpected(draft.error());
  for (const auto& r : draft->rows) {
    // The event is a draft already, so only its review state and time change. The audit entry
    // tells the step as one from a published, pending event back to a draft.
    if (auto done = run(reject_sql, {r.integer(0), now_ms}); !done) return std::unexpected(done.error());
    history.push_back({"event_rejected", "event", r.integer(0), R"({"status":"published","review":"pending"})",
                       R"({"status":"draft","review":"rejected"})", fmt::format("Rejected \"{}\"", r.text(1))});
  }
  auto post = run(newest_post_sql, {admin_id});
  if (!post) return std::unexpected(post.error());
  for (const auto& r : post->rows) {
    // The same moment, two hours before the seed's, goes into the post and into the audit entry's
    // after-state, so the two agree.
    const std::int64_t deleted_at = now_ms - 2 * hour_ms;
    if (auto done = run(delete_post_sql, {r.integer(0), deleted_at, admin_id}); !done) {
      return std::unexpected(done.error());
    }
    history.push_back({"post_deleted", "post", r.integer(0), R"({"deletedAt":null})",
                       fmt::format(R"({{"deletedAt":"{}"}})", calendar::iso_utc(deleted_at)),
                       fmt::format("Deleted a post: \"{}\"", r.text(1))});
  }

  // Logged as the seed's moment, like the generated people's sign-ups, so that the activity list
  // shows the moderation beside them.
  for (const auto& h : history) {
    auto done =
        run(insert_audit_sql, {admin_id, h.action, h.target_type, h.target_id, h.before, h.after, h.summary, now_ms});
    if (!done) return std::unexpected(done.error());
  }
  return tx->commit();
}

}  // namespace tavelo::demo
