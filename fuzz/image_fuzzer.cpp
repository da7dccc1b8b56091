// The picture check every upload goes through. The first byte picks the declared type (JPEG, PNG
// or WebP), the rest is the file. Whatever the bytes, the check must refuse them with a client
// error or produce a kept picture and a square thumbnail within their size limits that read back
// as what they claim to be.
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fuzz_check.hpp"
#include "uploads/exif_orientation.hpp"
#include "uploads/image_check.hpp"
#include "uploads/image_decode.hpp"

namespace {

using tavelo::fuzz::expect;
namespace uploads = tavelo::uploads;

constexpr uploads::image_type declared_types[] = {uploads::image_type::jpeg, uploads::image_type::png,
                                                  uploads::image_type::webp};
// The kept picture's longest side and the thumbnail's side, as the check promises.
constexpr int kept_max_side = 2048;
constexpr int thumbnail_max_side = 256;
// PNG and WebP are held whole, at four bytes a pixel.
const uploads::decode_limits read_back_limits{.max_side = kept_max_side,
                                              .max_pixels = kept_max_side * kept_max_side,
                                              .max_held_bytes = 4 * kept_max_side * kept_max_side};

void check_picture(const uploads::encoded_picture& p, int max_side, std::string_view what) {
  expect(p.width > 0 && p.height > 0 && p.width <= max_side && p.height <= max_side,
         "a written picture is within its size limit", fmt::format("{} {}x{}", what, p.width, p.height));
  auto type = uploads::sniff_image_type(p.bytes);
  expect(type.has_value() && uploads::media_type_of(*type) == p.media_type && *type != uploads::image_type::webp,
         "a written picture is the JPEG or PNG its media type says", std::string(what));
  auto decoded = uploads::decode_image(*type, p.bytes, read_back_limits);
  expect(decoded.has_value(), "a written picture decodes", std::string(what));
  expect(decoded->width == p.width && decoded->height == p.height, "a written picture has the size reported",
         std::string(what));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto declared = declared_types[data[0] % std::size(declared_types)];
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);

  const int orientation = uploads::jpeg_orientation(file);
  expect(orientation >= 1 && orientation <= 8, "an EXIF orientation is 1 to 8");

  auto prepared = uploads::prepare_picture(declared, file);
  if (!prepared) {
    const auto code = prepared.error().code;
    expect(code == tavelo::status::bad_request || code == tavelo::status::unsupported_media_type,
           "a refused picture is the client's fault (400 or 415)", prepared.error().message);
    return 0;
  }
  check_picture(prepared->kept, kept_max_side, "kept");
  check_picture(prepared->thumbnail, thumbnail_max_side, "thumbnail");
  expect(prepared->thumbnail.width == prepared->thumbnail.height, "a thumbnail is square");
  return 0;
}
