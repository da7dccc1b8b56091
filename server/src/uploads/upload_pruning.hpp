#pragma once
// Removing uploads that came to nothing, files included: addresses never used, pictures received
// but never confirmed or refused, and post pictures no post took.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"
#include "uploads/object_storage.hpp"

namespace tavelo::uploads {

// One pass; answers how many uploads went.
result<std::int64_t> prune_abandoned_uploads(store::database& db, object_storage& storage, std::int64_t now_ms);

}  // namespace tavelo::uploads
