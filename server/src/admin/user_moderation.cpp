/*
 * Lists and searches users for administrators and changes their status, verification or role. The
 * three changes start with begin_change, which hands back an open transaction and the target as it
 * stands. They then stop if nothing would change, run the update, record the audit entry and
 * commit through the returned scope. Taking the status or role from an active administrator also
 * passes through keep_an_administrator, whose count stays true until the commit because the roles
 * lock is already held.
 */
#include "admin/user_moderation.hpp"

#include <fmt/format.h>

#include "admin/admin_access.hpp"
#include "admin/audit_log.hpp"
#include "calendar/civil_time.hpp"
#include "requests/query_string.hpp"

namespace tavelo::admin {
namespace {

// Shared by both page queries, so that user_json, which reads the columns by position, fits either
// one. It is a macro because adjacent string literals are joined at compile time and string_view
// constants are not.
#define TAVELO_ADMIN_USER_COLUMNS                                                                        \
  "SELECT u.id, u.first_name, u.last_name, u.user_name, u.phone_number, u.avatar_url, u.role, u.status," \
  " u.is_verified, u.created_at"
constexpr std::string_view page_sql =
    TAVELO_ADMIN_USER_COLUMNS " FROM users u ORDER BY u.created_at DESC, u.id DESC LIMIT $1 OFFSET $2";
// The search reads the trigram index over names, user name, e-mail and phone (as the contact list
// does): the first pattern is the one the index reads, the second the exact test.
constexpr std::string_view search_page_sql = TAVELO_ADMIN_USER_COLUMNS
    " FROM user_contact_search s JOIN users u ON u.id = s.user_id"
    " WHERE s.text LIKE $3 AND s.text LIKE $4 ESCAPE '\\' ORDER BY u.created_at DESC, u.id DESC LIMIT $1 OFFSET $2";
#undef TAVELO_ADMIN_USER_COLUMNS
// Taken from the counters instead of counting users; COALESCE turns the NULL of a sum over no rows
// into 0.
constexpr std::string_view total_sql = "SELECT COALESCE(SUM(amount), 0) FROM platform_counts WHERE name = 'users'";
// Holds the same two tests as the page query, so that the total and the rows describe the same
// matches. The patterns are $1 and $2 here but $3 and $4 there, after limit and offset.
constexpr std::string_view search_total_sql =
    "SELECT COUNT(*) FROM user_contact_search s WHERE s.text LIKE $1 AND s.text LIKE $2 ESCAPE '\\'";

// Every change to a user's status or role first takes this key's row lock (see the rate_keys
// table), so two administrators demoting or blocking each other at once cannot both pass the
// last-administrator check.
constexpr std::string_view lock_roles_sql =
    "INSERT INTO rate_keys (rate_key, touched_at) VALUES ('admin:roles', $1)"
    " ON CONFLICT (rate_key) DO UPDATE SET touched_at = excluded.touched_at";
constexpr std::string_view target_sql =
    "SELECT id, role, status, is_verified, user_name, first_name, last_name, phone_number FROM users WHERE id = $1";
// Leaves out the target and administrators who are not active, so 0 means the target is the last
// one able to act.
constexpr std::string_view other_admins_sql =
    "SELECT COUNT(*) FROM users WHERE role = 'admin' AND status = 'active' AND id <> $1";
constexpr std::string_view update_status_sql = "UPDATE users SET status = $2, updated_at = $3 WHERE id = $1";
constexpr std::string_view update_verified_sql = "UPDATE users SET is_verified = $2, updated_at = $3 WHERE id = $1";
constexpr std::string_view update_role_sql = "UPDATE users SET role = $2, updated_at = $3 WHERE id = $1";
// Sessions revoked earlier keep their first revocation time.
constexpr std::string_view revoke_sessions_sql =
    "UPDATE sessions SET revoked_at = $2 WHERE user_id = $1 AND revoked_at IS NULL";

struct target {
  std::int64_t id = 0;
  std::string role;
  std::string status;
  bool verified = false;
  std::string handle;  // "@name", else the name, else the phone number
};

// Called after the roles lock is taken, so that the role and status read here still hold when the
// change is written.
result<target> load_target(store::connection& conn, std::int64_t user_id) {
  auto found = conn.query(target_sql, {user_id});
  if (!found) return std::unexpected(found.error());
  if (found->empty()) return fail(status::not_found, fmt::format("User {} not found", user_id));
  const auto& r = found->first();
  target t{r.integer(0), r.text(1), r.text(2), r.boolean(3), {}};
  // An empty user name counts as none.
  if (auto name = r.optional_text(4); name && !name->empty()) {
    t.handle = "@" + *name;
  } else {
    t.handle = fmt::format("{} {}", r.optional_text(5).value_or(""), r.optional_text(6).value_or(""));
    // Two missing names leave just the space between them, which is the sign to use the phone
    // number. "Ann" and "Lee" give "Ann Lee".
    if (t.handle == " ") t.handle = r.text(7);
  }
  return t;
}

// An active administrator who would stop being one must leave another behind.
result<void> keep_an_administrator(store::connection& conn, const target& t) {
  // Anyone else can lose the role or status without lowering the count: demoting an administrator
  // who is already blocked passes here without a query.
  if (t.role != "admin" || t.status != "active") return {};
  auto others = conn.query(other_admins_sql, {t.id});
  if (!others) return std::unexpected(others.error());
  if (others->first().integer(0) == 0) {
    return fail(status::conflict, "The last administrator cannot be removed: make someone else an administrator first");
  }
  return {};
}

// An update that matches no row counts as success; load_target has already shown that the user
// exists.
result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

// The column numbers follow TAVELO_ADMIN_USER_COLUMNS, so the two must change together. Names,
// user name and avatar may be null in the answer.
nlohmann::json user_json(const store::row& r) {
  auto text_or_null = [&](std::size_t i) { return r.is_null(i) ? nlohmann::json(nullptr) : nlohmann::json(r.text(i)); };
  return {{"id", r.integer(0)},          {"firstName", text_or_null(1)},
          {"lastName", text_or_null(2)}, {"userName", text_or_null(3)},
          {"phoneNumber", r.text(4)},    {"avatarUrl", text_or_null(5)},
          {"role", r.text(6)},           {"status", r.text(7)},
          {"isVerified", r.boolean(8)},  {"createdAt", calendar::iso_utc(r.integer(9))}};
}

// Opens the transaction, takes the roles lock, checks the actor is still an administrator and reads
// the target.
struct change_scope {
  // Stays open until the caller commits through the scope; a return before that leaves the change
  // unmade.
  store::transaction tx;
  target user;
};
result<change_scope> begin_change(store::connection& conn, std::int64_t actor_id, std::int64_t user_id,
                                  std::int64_t now_ms) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  // The lock comes before the checks below. Say two administrators demote each other: the second
  // call waits here until the first commits, then finds in lock_admin that its actor is no longer
  // an administrator. With the checks first, both could pass.
  if (auto locked = run(conn, lock_roles_sql, {now_ms}); !locked) return std::unexpected(locked.error());
  if (auto allowed = lock_admin(conn, actor_id); !allowed) return std::unexpected(allowed.error());
  auto t = load_target(conn, user_id);
  if (!t) return std::unexpected(t.error());
  // Moved, so that the caller receives the same transaction, still open and holding its locks.
  return change_scope{std::move(*tx), std::move(*t)};
}

}  // namespace

result<nlohmann::json> user_page(store::connection& conn, const user_query& q) {
  // An empty search takes the plain page and the counter total, and needs no patterns.
  const bool by_search = !q.search.empty();
  const std::string indexed = by_search ? requests::index_pattern(q.search) : std::string{};
  const std::string exact = by_search ? requests::like_pattern(q.search) : std::string{};
  const std::int64_t offset = (q.page - 1) * q.limit;
  if (auto snapshot = conn.begin_read(); !snapshot) return std::unexpected(snapshot.error());
  auto total = by_search ? conn.query(search_total_sql, {indexed, exact}) : conn.query(total_sql);
  if (!total) return std::unexpected(total.error());
  auto rows = by_search ? conn.query(search_page_sql, {q.limit, offset, indexed, exact})
                        : conn.query(page_sql, {q.limit, offset});
  if (!rows) return std::unexpected(rows.error());
  nlohmann::json list = nlohmann::json::array();
  for (const auto& r : rows->rows) list.push_back(user_json(r));
  const std::int64_t count = total->first().integer(0);
  // Taken before the list is moved into the result.
  const auto shown = static_cast<std::int64_t>(list.size());
  // With page 3, limit 20 and a total of 45, the offset is 40 and 5 rows are shown; 40 + 5 < 45 is
  // false, so there is no next page.
  return nlohmann::json{{"users", std::move(list)},
                        {"total", count},
                        {"page", q.page},
                        {"limit", q.limit},
                        {"hasNext", offset + shown < count}};
}

result<void> set_user_status(store::connection& conn, std::int64_t actor_id, std::int64_t user_id,
                             const std::string& new_status, std::int64_t now_ms) {
  if (new_status != "active" && new_status != "blocked" && new_status != "deleted") {
    return fail(status::bad_request, "Field 'status' must be \"active\" or \"blocked\"");
  }
  // Needs nothing from the database, so it is tested before a transaction opens or the roles lock
  // is taken.
  if (user_id == actor_id && new_status != "active") {
    return fail(status::bad_request, "You cannot block or delete your own account");
  }
  auto scope = begin_change(conn, actor_id, user_id, now_ms);
  if (!scope) return std::unexpected(scope.error());
  const target& t = scope->user;
  // A change to the present value is a success that writes nothing: no commit, no audit entry, and
  // updated_at and the sessions stay as they are.
  if (t.status == new_status) return {};
  // Setting someone active cannot cost an administrator, so the count is skipped.
  if (new_status != "active") {
    if (auto kept = keep_an_administrator(conn, t); !kept) return std::unexpected(kept.error());
  }
  if (auto done = run(conn, update_status_sql, {user_id, new_status, now_ms}); !done) return done;
  // Blocked people are signed out everywhere at once; their access tokens stop working with the
  // next request, as the bearer check reads the session.
  if (new_status != "active") {
    if (auto done = run(conn, revoke_sessions_sql, {user_id, now_ms}); !done) return done;
  }
  // "user_" + new_status gives user_blocked or user_deleted; the test at the top lets no other
  // value through.
  const std::string action = new_status == "active" ? "user_unblocked" : "user_" + new_status;
  const std::string verb = new_status == "active" ? "Unblocked" : new_status == "blocked" ? "Blocked" : "Deleted";
  // t was read before the update and still holds the old status, so it can fill the before side.
  audit_entry entry{actor_id,
                    action,
                    "user",
                    user_id,
                    {{"status", t.status}},
                    {{"status", new_status}},
                    fmt::format("{} {}", verb, t.handle)};
  if (auto logged = record(conn, entry, now_ms); !logged) return logged;
  return scope->tx.commit();
}

// Goes through begin_change like the others, so it also waits for the roles lock although neither
// role nor status changes.
result<void> set_user_verified(store::connection& conn, std::int64_t actor_id, std::int64_t user_id, bool verified,
                               std::int64_t now_ms) {
  auto scope = begin_change(conn, actor_id, user_id, now_ms);
  if (!scope) return std::unexpected(scope.error());
  const target& t = scope->user;
  if (t.verified == verified) return {};
  // The flag is bound as the integer 1 or 0.
  if (auto done = run(conn, update_verified_sql, {user_id, std::int64_t{verified ? 1 : 0}, now_ms}); !done) return done;
  audit_entry entry{actor_id,
                    verified ? "user_verified" : "user_unverified",
                    "user",
                    user_id,
                    {{"isVerified", t.verified}},
                    {{"isVerified", verified}},
                    fmt::format("{} {}", verified ? "Verified" : "Removed the verification of", t.handle)};
  if (auto logged = record(conn, entry, now_ms); !logged) return logged;
  return scope->tx.commit();
}

result<void> set_user_role(store::connection& conn, std::int64_t actor_id, std::int64_t user_id,
                           const std::string& new_role, std::int64_t now_ms) {
  if (new_role != "user" && new_role != "admin") {
    return fail(status::bad_request, "Field 'role' must be \"user\" or \"admin\"");
  }
  // Asking for admin on one's own account passes this test and ends below as no change, since the
  // actor already has that role.
  if (user_id == actor_id && new_role != "admin") return fail(status::bad_request, "You cannot demote yourself");
  auto scope = begin_change(conn, actor_id, user_id, now_ms);
  if (!scope) return std::unexpected(scope.error());
  const target& t = scope->user;
  if (t.role == new_role) return {};
  // Promotion adds an administrator, so just a demotion has to leave another one behind.
  if (new_role != "admin") {
    if (auto kept = keep_an_administrator(conn, t); !kept) return std::unexpected(kept.error());
  }
  if (auto done = run(conn, update_role_sql, {user_id, new_role, now_ms}); !done) return done;
  audit_entry entry{actor_id,
                    new_role == "admin" ? "user_promoted" : "user_demoted",
                    "user",
                    user_id,
                    {{"role", t.role}},
                    {{"role", new_role}},
                    fmt::format("{} {}", new_role == "admin" ? "Made an administrator:" : "Demoted", t.handle)};
  // Written before the commit, so if the entry fails the role stays as it was.
  if (auto logged = record(conn, entry, now_ms); !logged) return logged;
  return scope->tx.commit();
}

}  // namespace tavelo::admin
