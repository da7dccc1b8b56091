#pragma once
// An event's status and its review, together. Every move between statuses is a row of one table
// (event_status.cpp) that says what the move does to the review; a move that is not there is refused.
//
// The review is the administrators' decision ("approved", "rejected" or none yet) read beside the
// status. An event out of draft that is not approved awaits review. Leaving draft always puts an
// event in the queue: a first publication is public while it waits; an event once rejected stays
// hidden from everyone but its owner (and its team) whatever its status, until an administrator
// approves it. Rejecting takes an event back to draft, so a rejected event out of draft is one its
// owner has put forward again.
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tavelo::events {

inline constexpr std::string_view review_approved = "approved";
inline constexpr std::string_view review_rejected = "rejected";

// What a change of status does to the review.
enum class review_effect {
  unchanged,
  enters_queue,  // out of draft: awaits review; an approval given before no longer counts
};

struct status_change {
  std::string_view from;
  std::string_view to;
  review_effect review;
};

// The change from one status to another (both among event_statuses); 409 with the reason when an
// event cannot move so.
result<status_change> change_status(std::string_view from, std::string_view to);

// The decision an event keeps after a change: entering the queue drops an approval, never a rejection.
std::optional<std::string> decision_after(const status_change& change, const std::optional<std::string>& decision);

// Shown to administrators and owners: "none" (a draft nobody reviewed), "pending" (awaiting review),
// "approved" or "rejected".
std::string_view review_state_of(std::string_view status, const std::optional<std::string>& decision);
bool awaits_review(std::string_view status, const std::optional<std::string>& decision);

}  // namespace tavelo::events

// The SQL test that an event (its columns prefixed by `alias`, "e." or "") is not held back by a
// rejection. Every statement that lists events to people other than their organisers adds it.
#define TAVELO_EVENT_NOT_REJECTED(alias) "COALESCE(" alias "review_state, '') <> 'rejected'"
