#include "uploads/image_check.hpp"

#include <fmt/format.h>

#include "uploads/exif_orientation.hpp"
#include "uploads/image_decode.hpp"
#include "uploads/image_encode.hpp"
#include "uploads/image_geometry.hpp"

namespace tavelo::uploads {
namespace {

// Past the long side of any camera's photo; a picture wider than this is a trick, not a photo.
constexpr int max_source_side_px = 12'000;
// 50 megapixels covers the largest phone and camera photos; decoded as RGBA that is 200 MB, the
// most one upload may make the server hold.
constexpr std::int64_t max_source_pixels = 50'000'000;
// Sharp on a large screen at full width; larger only costs storage and transfer.
constexpr int kept_max_side_px = 2048;
// Lists show avatars at 40 to 96 points and grids tiles of about 200: 256 covers them on a
// high-density screen.
constexpr int thumbnail_side_px = 256;
constexpr int kept_jpeg_quality = 85;
constexpr int thumbnail_jpeg_quality = 80;

result<encoded_picture> encode(const pixels& p, int jpeg_quality) {
  encoded_picture out;
  out.width = p.width;
  out.height = p.height;
  auto bytes = p.has_transparency() ? encode_png(p) : encode_jpeg(p, jpeg_quality);
  if (!bytes) return std::unexpected(bytes.error());
  out.bytes = std::move(*bytes);
  const bool png = p.has_transparency();
  out.media_type = png ? "image/png" : "image/jpeg";
  out.extension = png ? "png" : "jpg";
  return out;
}

}  // namespace

result<prepared_picture> prepare_from_pixels(const pixels& upright) {
  auto kept = encode(fit_within(upright, kept_max_side_px), kept_jpeg_quality);
  if (!kept) return std::unexpected(kept.error());
  auto thumbnail = encode(fit_within(crop_centre_square(upright), thumbnail_side_px), thumbnail_jpeg_quality);
  if (!thumbnail) return std::unexpected(thumbnail.error());
  return prepared_picture{std::move(*kept), std::move(*thumbnail)};
}

result<prepared_picture> prepare_picture(image_type declared, std::string_view bytes) {
  auto actual = sniff_image_type(bytes);
  if (!actual) {
    return fail(status::unsupported_media_type, fmt::format("The file is not a {} image; only {} pictures are accepted",
                                                            name_of(declared), accepted_media_types()));
  }
  if (*actual != declared) {
    return fail(status::unsupported_media_type,
                fmt::format("The file is a {} image, not the {} image it was declared as", name_of(*actual),
                            name_of(declared)));
  }
  const decode_limits limits{max_source_side_px, max_source_pixels, kept_max_side_px};
  auto decoded = decode_image(declared, bytes, limits);
  if (!decoded) return std::unexpected(decoded.error());
  if (declared == image_type::jpeg) return prepare_from_pixels(orient(*decoded, jpeg_orientation(bytes)));
  return prepare_from_pixels(*decoded);
}

}  // namespace tavelo::uploads
