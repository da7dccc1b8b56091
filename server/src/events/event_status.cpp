/*
 * Decides whether an event may move between two statuses and what the move does to its review,
 * with no database and no changing state. A caller asks change_status for the move, then passes
 * the result to decision_after for the decision to store. The other two functions derive what is
 * shown from the stored status and decision.
 */
#include "events/event_status.hpp"

#include <array>

#include <fmt/format.h>

namespace tavelo::events {
namespace {

// `review` counts only in rows without a refusal; a refusal's text goes to the client as the error
// message.
struct table_row {
  std::string_view from;
  std::string_view to;
  review_effect review;
  std::string_view refusal;  // empty when the move is allowed
};

constexpr auto same = review_effect::unchanged;
constexpr auto queue = review_effect::enters_queue;

// Every pair of statuses. Only leaving draft makes an event public, so only that enters the queue;
// the other moves are between statuses an event reaches after it entered the queue once. What
// never took place cannot finish or be called off.
constexpr std::array<table_row, 25> status_table = {{
    {"draft", "draft", same, ""},
    {"draft", "published", queue, ""},
    {"draft", "active", queue, ""},
    {"draft", "finished", same, "A draft has not taken place: publish it first"},
    {"draft", "cancelled", same, "A draft was never announced, so there is nothing to cancel"},
    {"published", "draft", same, ""},
    {"published", "published", same, ""},
    {"published", "active", same, ""},
    {"published", "finished", same, ""},
    {"published", "cancelled", same, ""},
    {"active", "draft", same, ""},
    {"active", "published", same, ""},
    {"active", "active", same, ""},
    {"active", "finished", same, ""},
    {"active", "cancelled", same, ""},
    {"finished", "draft", same, ""},
    {"finished", "published", same, ""},
    {"finished", "active", same, ""},
    {"finished", "finished", same, ""},
    {"finished", "cancelled", same, "A finished event took place and cannot be cancelled"},
    {"cancelled", "draft", same, ""},
    {"cancelled", "published", same, ""},
    {"cancelled", "active", same, ""},
    {"cancelled", "finished", same, "A cancelled event did not take place and cannot be finished"},
    {"cancelled", "cancelled", same, ""},
}};

}  // namespace

result<status_change> change_status(std::string_view from, std::string_view to) {
  for (const auto& row : status_table) {
    if (row.from != from || row.to != to) continue;
    if (!row.refusal.empty()) return fail(status::conflict, std::string(row.refusal));
    // The views point into the table, not at the arguments, so a caller may overwrite its own
    // status text and still use the change.
    return status_change{row.from, row.to, row.review};
  }
  // The table pairs all five statuses, so this is reached only when a name is not one of them.
  return fail(status::conflict, fmt::format("An event cannot move from {} to {}", from, to));
}

std::optional<std::string> decision_after(const status_change& change, const std::optional<std::string>& decision) {
  // An approved event taken back to draft keeps its approval there; publishing it again drops it.
  if (change.review == review_effect::enters_queue && decision == review_approved) return std::nullopt;
  return decision;
}

bool awaits_review(std::string_view status, const std::optional<std::string>& decision) {
  // An empty decision compares unequal to "approved", so an event nobody has reviewed awaits
  // review too.
  return status != "draft" && decision != review_approved;
}

std::string_view review_state_of(std::string_view status, const std::optional<std::string>& decision) {
  // Tested first, so a rejected event put forward again shows "pending", not "rejected".
  if (awaits_review(status, decision)) return "pending";
  if (decision) return *decision == review_rejected ? review_rejected : review_approved;
  return "none";
}

}  // namespace tavelo::events
