#pragma once
// What one user may have in flight: open upload addresses, and bytes sent but not confirmed as a
// picture. Both are counted from the uploads rows under a per-owner lock row (see the rate_keys
// table), so the caps hold however many instances share the database.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::uploads {

// Inside the caller's write transaction, before counting: requests of one owner take turns from
// here to the commit.
result<void> lock_owner_quota(store::connection& conn, std::int64_t owner_id, std::int64_t now_ms);

// 429 when the owner already has as many open addresses (not yet used and not expired, or used
// and still waiting to be confirmed) as one person may; the message says when one closes.
result<void> check_open_tickets(store::connection& conn, std::int64_t owner_id, std::int64_t now_ms);

// 429 when `incoming` more bytes would take the owner's bytes sent in the last hour and not
// confirmed past the cap, which is a number of pictures of the largest size allowed; the message
// says when enough of them leave the hour.
result<void> check_unconfirmed_bytes(store::connection& conn, std::int64_t owner_id, std::int64_t now_ms,
                                     std::int64_t incoming, std::int64_t max_picture_bytes);

}  // namespace tavelo::uploads
