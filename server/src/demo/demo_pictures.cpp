/*
 * Draws avatars and landscape scenes pixel by pixel from integer seeds, stores each drawing with
 * its thumbnail, and links the resulting URLs to existing user and post rows. The seed drives a
 * small generator that supplies hues, positions and sizes, so adding or reordering one random draw
 * changes everything drawn after it. Database changes share one transaction, committed after the
 * last design; a failure returns its error before that commit.
 */
#include "demo/demo_pictures.hpp"

#include <algorithm>
#include <cmath>

#include "uploads/image_check.hpp"
#include "uploads/storage_keys.hpp"

namespace tavelo::demo {
namespace {

// A few dozen designs shared round-robin look varied in any list and keep the seed fast.
constexpr std::int64_t avatar_designs = 24;
constexpr int avatar_side_px = 256;
// Every fifth person keeps the placeholder, so the interface's initials show too.
constexpr std::int64_t placeholder_every = 5;
constexpr std::int64_t scene_designs = 9;
constexpr int scene_width_px = 800;
constexpr int scene_height_px = 600;
// About a third of the posts carry a picture.
constexpr std::int64_t picture_post_every = 3;
constexpr double pi = 3.14159265358979323846;

// Splits users among the designs by id remainder, so a user matches at most one design. Of 24
// designs, design 7 takes ids 7, 31 and 79 but skips 55, a multiple of 5.
constexpr std::string_view set_avatars_sql =
    "UPDATE users SET avatar_url = $1, updated_at = $2 WHERE avatar_url IS NULL AND id % $3 <> 0 AND id % $4 = $5";
// The id is divided by $3 before the design remainder is taken, because multiples of 3 modulo 9
// give only 0, 3 or 6 and would leave six designs unused. Post 12 gives 12 / 3 = 4 and gets design
// 4. A post that already has media at position 0 keeps it.
constexpr std::string_view add_post_pictures_sql =
    "INSERT INTO post_media (post_id, position, media_type, url, thumbnail_url)"
    " SELECT id, 0, 'image', $1, $2 FROM posts WHERE id % $3 = 0 AND (id / $3) % $4 = $5"
    " ON CONFLICT (post_id, position) DO NOTHING";

// splitmix64: small, fast and well mixed, enough to pick colours and positions.
class seeded {
 public:
  explicit seeded(std::uint64_t seed) : state_(seed) {}
  double next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    // Keeps the top 53 bits, as many as a double holds exactly, so the result lies in [0, 1) and
    // never reaches 1.
    return static_cast<double>((z ^ (z >> 31)) >> 11) / static_cast<double>(1ULL << 53);
  }
  double between(double lo, double hi) { return lo + (hi - lo) * next(); }

 private:
  std::uint64_t state_;
};

struct colour {
  double r, g, b;
};

colour mix(colour a, colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Hue in turns, saturation and value in [0, 1].
colour from_hsv(double hue, double saturation, double value) {
  // The three channels share one curve, shifted by n. Hue 0 gives red k = 5, clamped to 0, so red
  // keeps the full value, while green (k = 3) and blue (k = 1) lose value * saturation.
  auto channel = [&](double n) {
    double k = std::fmod(n + hue * 6.0, 6.0);
    return value - value * saturation * std::clamp(std::min(k, 4.0 - k), 0.0, 1.0);
  };
  return {channel(5.0), channel(3.0), channel(1.0)};
}

void put(uploads::pixels& p, int x, int y, colour c) {
  std::uint8_t* out = p.at(x, y);
  // Clamping first keeps the cast in range, and adding 0.5 rounds to nearest: 1.0 becomes 255.5
  // and truncates to 255.
  out[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0, 1.0) * 255.0 + 0.5);
  out[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0, 1.0) * 255.0 + 0.5);
  out[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0, 1.0) * 255.0 + 0.5);
}

struct disc {
  double x, y, radius;
  colour tint;
  double strength;
};

// Coverage of a disc with a soft rim one pixel wide, so edges are not jagged.
double cover(const disc& d, double x, double y) {
  const double distance = std::hypot(x - d.x, y - d.y);
  // For radius 10, distance 9.5 gives 1, distance 10 gives 0.5 and distance 10.5 gives 0.
  return std::clamp(d.radius - distance + 0.5, 0.0, 1.0);
}

}  // namespace

uploads::pixels draw_avatar(std::uint64_t seed, int side) {
  seeded rng(seed);
  const double hue = rng.next();
  const colour from = from_hsv(hue, 0.55, 0.95);
  const colour to = from_hsv(std::fmod(hue + rng.between(0.08, 0.3), 1.0), 0.75, 0.6);
  const double angle = rng.between(0, 2 * pi);
  const double dx = std::cos(angle), dy = std::sin(angle);
  std::vector<disc> discs;
  for (int i = 0; i < 3; ++i) {
    // Elements in braces are evaluated left to right, which fixes the order of the random draws.
    discs.push_back({rng.between(0.15, 0.85) * side, rng.between(0.15, 0.85) * side, rng.between(0.12, 0.4) * side,
                     from_hsv(std::fmod(hue + 0.5 + rng.between(-0.1, 0.1), 1.0), 0.35, 1.0), rng.between(0.25, 0.55)});
  }
  const double stripe_period = rng.between(10, 24);
  uploads::pixels p = uploads::pixels::blank(side, side, 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Projects the offset from the centre onto the gradient direction, so the centre gives 0.5.
      // Along a diagonal the corners fall outside 0 to 1, hence the clamp below.
      const double along = ((x - side / 2.0) * dx + (y - side / 2.0) * dy) / side + 0.5;
      colour c = mix(from, to, std::clamp(along, 0.0, 1.0));
      for (const auto& d : discs) c = mix(c, d.tint, cover(d, x, y) * d.strength);
      // Faint diagonal stripes give the flat gradient some texture.
      const double stripe = std::sin((x + y) * 2 * pi / stripe_period);
      c = mix(c, colour{1, 1, 1}, stripe > 0.6 ? 0.06 : 0.0);
      put(p, x, y, c);
    }
  }
  return p;
}

uploads::pixels draw_scene(std::uint64_t seed, int width, int height) {
  seeded rng(seed);
  const double hue = rng.next();
  const colour sky_top = from_hsv(hue, 0.6, 0.45);
  const colour sky_low = from_hsv(std::fmod(hue + 0.12, 1.0), 0.55, 1.0);
  const disc sun{rng.between(0.2, 0.8) * width, rng.between(0.2, 0.45) * height, rng.between(0.06, 0.12) * height,
                 from_hsv(std::fmod(hue + 0.15, 1.0), 0.25, 1.0), 1.0};
  // Bands of land or water below the horizon, each a shade darker than the one behind it.
  const double horizon = rng.between(0.55, 0.7) * height;
  // next() stays below 1, so truncation adds 0, 1 or 2 and a scene has three to five bands.
  const int bands = 3 + static_cast<int>(rng.next() * 3);
  std::vector<double> band_phase, band_amplitude;
  for (int i = 0; i < bands; ++i) {
    band_phase.push_back(rng.between(0, 2 * pi));
    band_amplitude.push_back(rng.between(4, 18));
  }
  const colour land = from_hsv(std::fmod(hue + 0.55, 1.0), 0.5, 0.5);
  uploads::pixels p = uploads::pixels::blank(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      colour c = mix(sky_top, sky_low, std::clamp(static_cast<double>(y) / horizon, 0.0, 1.0));
      const double glow = std::exp(-std::hypot(x - sun.x, y - sun.y) / (sun.radius * 2.5));
      c = mix(c, sun.tint, 0.35 * glow);
      c = mix(c, sun.tint, cover(sun, x, y));
      for (int i = 0; i < bands; ++i) {
        // Band tops are evenly spaced from the horizon down, then waved, with band i making i + 1
        // full waves across the width. With height 600, horizon 360 and four bands, the tops sit
        // around 360, 420, 480 and 540.
        const double top = horizon + i * (height - horizon) / bands +
                           band_amplitude[static_cast<std::size_t>(i)] *
                               std::sin(x * 2 * pi / width * (1 + i) + band_phase[static_cast<std::size_t>(i)]);
        // Later bands overwrite earlier ones, so the nearest band wins, and land also hides any
        // sun behind it.
        if (y >= top) c = mix(land, colour{0, 0, 0}, 0.15 * i);
      }
      put(p, x, y, c);
    }
  }
  return p;
}

namespace {

struct stored_design {
  std::string url;
  std::string thumbnail_url;
};

result<stored_design> store_design(const picture_store& where, const uploads::pixels& drawing) {
  auto prepared = uploads::prepare_from_pixels(drawing);
  if (!prepared) return std::unexpected(prepared.error());
  stored_design out;
  // Pointers let one loop body fill both URLs. A URL is set only after its file was stored, so a
  // returned design has both files in place.
  for (auto [picture, url] :
       {std::pair{&prepared->kept, &out.url}, std::pair{&prepared->thumbnail, &out.thumbnail_url}}) {
    const std::string key = uploads::new_storage_key(picture->extension);
    if (auto stored = where.storage.put(key, picture->bytes, picture->media_type); !stored) {
      return std::unexpected(stored.error());
    }
    *url = where.urls.uploaded_file(key);
  }
  return out;
}

}  // namespace

result<void> add_demo_pictures(store::database& db, const picture_store& where, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  for (std::int64_t design = 0; design < avatar_designs; ++design) {
    // Avatars use seeds 1 to 24 and scenes 101 to 109, so no scene shares a seed with an avatar.
    auto stored = store_design(where, draw_avatar(static_cast<std::uint64_t>(design) + 1, avatar_side_px));
    if (!stored) return std::unexpected(stored.error());
    auto set = (*conn)->query(set_avatars_sql, {stored->url, now_ms, placeholder_every, avatar_designs, design});
    if (!set) return std::unexpected(set.error());
  }
  for (std::int64_t design = 0; design < scene_designs; ++design) {
    auto stored =
        store_design(where, draw_scene(static_cast<std::uint64_t>(design) + 101, scene_width_px, scene_height_px));
    if (!stored) return std::unexpected(stored.error());
    auto added = (*conn)->query(add_post_pictures_sql,
                                {stored->url, stored->thumbnail_url, picture_post_every, scene_designs, design});
    if (!added) return std::unexpected(added.error());
  }
  return tx->commit();
}

}  // namespace tavelo::demo
