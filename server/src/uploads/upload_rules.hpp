#pragma once
// Lifetimes shared by the upload steps and the pruning of what was left unfinished.
#include <cstdint>

namespace tavelo::uploads {

inline constexpr std::int64_t minute_ms = 60 * 1000;
// Long enough to send the largest allowed picture over a slow mobile link, short enough that a
// leaked address soon stops working.
inline constexpr std::int64_t upload_address_lifetime_ms = 15 * minute_ms;
// A PUT that began just before the address expired may still finish and be confirmed.
inline constexpr std::int64_t confirm_grace_ms = 10 * minute_ms;
// Unfinished uploads (never sent, never confirmed, refused) go once no step can use them any more.
inline constexpr std::int64_t abandoned_upload_retention_ms = 60 * minute_ms;
// A confirmed post picture waits this long for the post it was uploaded for.
inline constexpr std::int64_t unclaimed_post_picture_retention_ms = 24 * 60 * minute_ms;

}  // namespace tavelo::uploads
