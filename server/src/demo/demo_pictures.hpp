#pragma once
// Pictures for the demo: avatars for most people (the rest keep the interface's placeholder
// initials) and photos on about a third of the posts. They are drawn in code (gradients, circles
// and stripes coloured from a seed), written with the upload path's own encoders and stored like
// uploads, so the demo exercises the same serving route.
#include <cstdint>

#include "core/error.hpp"
#include "media/public_urls.hpp"
#include "store/database.hpp"
#include "uploads/object_storage.hpp"
#include "uploads/pixels.hpp"

namespace tavelo::demo {

struct picture_store {
  uploads::object_storage& storage;
  const media::public_urls& urls;
};

// Runs after the people and posts exist.
result<void> add_demo_pictures(store::database& db, const picture_store& where, std::int64_t now_ms);

// The drawings themselves, exposed for their tests.
uploads::pixels draw_avatar(std::uint64_t seed, int side);
uploads::pixels draw_scene(std::uint64_t seed, int width, int height);

}  // namespace tavelo::demo
