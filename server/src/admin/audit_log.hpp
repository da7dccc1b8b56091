#pragma once
// The audit log: every administrative action with who took it, on what, when, and the changed
// fields before and after. It is written in the action's own transaction, so an action and its
// entry stand or fall together.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::admin {

struct audit_entry {
  std::int64_t actor_id = 0;
  std::string action;       // "user_blocked", "event_deleted", ...
  std::string target_type;  // "user", "event" or "post"
  std::int64_t target_id = 0;
  nlohmann::json before;
  nlohmann::json after;
  std::string summary;  // one line for the activity list, e.g. "Blocked @sam"
};

result<void> record(store::connection& conn, const audit_entry& entry, std::int64_t now_ms);

// A page of entries, newest first: {entries: [...], total, page, limit, hasNext}.
result<nlohmann::json> audit_page(store::connection& conn, std::int64_t page, std::int64_t limit);

// The newest `limit` entries as activity rows (id, type, title, subtitle, createdAt).
result<nlohmann::json> audit_activity(store::connection& conn, std::int64_t limit);

}  // namespace tavelo::admin
