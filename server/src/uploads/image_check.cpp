#include "uploads/image_check.hpp"

#include <optional>

#include <fmt/format.h>

#include "uploads/exif_orientation.hpp"
#include "uploads/image_decode.hpp"
#include "uploads/image_encode.hpp"
#include "uploads/image_geometry.hpp"

namespace tavelo::uploads {
namespace {

// Past the long side of any camera's photo; a picture wider than this is a trick, not a photo.
constexpr int max_source_side_px = 12'000;
// 50 megapixels covers the largest phone and camera photos. A sequential JPEG of that size is
// decoded a band at a time and shrunk on the way, so it costs time more than memory.
constexpr std::int64_t max_source_pixels = 50'000'000;
// What one decode may set aside for a picture it must hold whole (PNG, WebP, progressive JPEG):
// 64 MB is 16 megapixels at four bytes each, past a 5K screenshot and most exported photos, and
// with two decodes at once (see upload_service) the server holds at most 128 MB for them.
constexpr std::int64_t max_decoder_held_bytes = 64'000'000;
// Sharp on a large screen at full width; larger only costs storage and transfer.
constexpr int kept_max_side_px = 2048;
// Lists show avatars at 40 to 96 points and grids tiles of about 200: 256 covers them on a
// high-density screen.
constexpr int thumbnail_side_px = 256;
constexpr int kept_jpeg_quality = 85;
constexpr int thumbnail_jpeg_quality = 80;
constexpr int upright = 1;

result<encoded_picture> encode(pixel_view p, int jpeg_quality) {
  encoded_picture out;
  out.width = p.width;
  out.height = p.height;
  const bool png = p.has_transparency();
  auto bytes = png ? encode_png(p) : encode_jpeg(p, jpeg_quality);
  if (!bytes) return std::unexpected(bytes.error());
  out.bytes = std::move(*bytes);
  out.media_type = png ? "image/png" : "image/jpeg";
  out.extension = png ? "png" : "jpg";
  return out;
}

// Shrunk to fit, then turned upright: turning after shrinking moves the fewest pixels, and
// neither the fit nor the centre square depends on which way up the picture is.
result<encoded_picture> encode_fitted(pixel_view source, int max_side, int orientation, int jpeg_quality) {
  const picture_size size = fitted_size(source.width, source.height, max_side);
  std::optional<pixels> shrunk;
  pixel_view fitted = source;
  if (size.width != source.width || size.height != source.height) {
    shrunk = downscale_area(source, size.width, size.height);
    fitted = *shrunk;
  }
  if (!turns(orientation)) return encode(fitted, jpeg_quality);
  return encode(orient(fitted, orientation), jpeg_quality);
}

result<prepared_picture> prepare(pixel_view source, int orientation) {
  auto kept = encode_fitted(source, kept_max_side_px, orientation, kept_jpeg_quality);
  if (!kept) return std::unexpected(kept.error());
  auto thumbnail = encode_fitted(crop_centre_square(source), thumbnail_side_px, orientation, thumbnail_jpeg_quality);
  if (!thumbnail) return std::unexpected(thumbnail.error());
  return prepared_picture{std::move(*kept), std::move(*thumbnail)};
}

}  // namespace

result<prepared_picture> prepare_from_pixels(const pixels& upright_pixels) { return prepare(upright_pixels, upright); }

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
  const decode_limits limits{max_source_side_px, max_source_pixels, max_decoder_held_bytes};
  const decode_target needed{kept_max_side_px, thumbnail_side_px};
  auto decoded = decode_image(declared, bytes, limits, needed);
  if (!decoded) return std::unexpected(decoded.error());
  return prepare(*decoded, declared == image_type::jpeg ? jpeg_orientation(bytes) : upright);
}

}  // namespace tavelo::uploads
