#include "uploads/image_decode.hpp"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace tavelo::uploads {
namespace {

struct tj_closer {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using tj_handle = std::unique_ptr<void, tj_closer>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::unexpected<error> damaged(image_type type, std::string_view why) {
  return fail(status::bad_request, fmt::format("The {} image is damaged and cannot be read", name_of(type)),
              std::string(why));
}

result<void> check_limits(image_size size, const decode_limits& limits) {
  if (size.width <= 0 || size.height <= 0) return fail(status::bad_request, "The picture has no pixels");
  const auto count = static_cast<std::int64_t>(size.width) * size.height;
  if (size.width > limits.max_side || size.height > limits.max_side || count > limits.max_pixels) {
    return fail(status::bad_request,
                fmt::format("The picture is {} x {} pixels; at most {} pixels a side and {} megapixels are accepted",
                            size.width, size.height, limits.max_side, limits.max_pixels / 1'000'000));
  }
  return {};
}

// --- PNG (libpng's simplified interface) ---

struct png_reader {
  png_image image{};
  png_reader() { image.version = PNG_IMAGE_VERSION; }
  ~png_reader() { png_image_free(&image); }
};

result<image_size> png_size(png_reader& reader, std::string_view bytes) {
  if (!png_image_begin_read_from_memory(&reader.image, bytes.data(), bytes.size())) {
    return damaged(image_type::png, reader.image.message);
  }
  return image_size{static_cast<int>(reader.image.width), static_cast<int>(reader.image.height)};
}

result<pixels> decode_png(std::string_view bytes, const decode_limits& limits) {
  png_reader reader;
  auto size = png_size(reader, bytes);
  if (!size) return std::unexpected(size.error());
  if (auto ok = check_limits(*size, limits); !ok) return std::unexpected(ok.error());
  const bool alpha = (reader.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  reader.image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  pixels out = pixels::blank(size->width, size->height, alpha ? 4 : 3);
  if (!png_image_finish_read(&reader.image, nullptr, out.data.data(), 0, nullptr)) {
    return damaged(image_type::png, reader.image.message);
  }
  return out;
}

// --- JPEG (TurboJPEG) ---

struct jpeg_header {
  image_size size;
  int colorspace = TJCS_RGB;
};

result<jpeg_header> jpeg_read_header(tjhandle handle, std::string_view bytes) {
  jpeg_header h;
  int subsampling = 0;
  if (tjDecompressHeader3(handle, bytes_of(bytes), bytes.size(), &h.size.width, &h.size.height, &subsampling,
                          &h.colorspace) != 0) {
    return damaged(image_type::jpeg, tjGetErrorStr2(handle));
  }
  // A file cut before its frame header reads as a picture of no size.
  if (h.size.width <= 0 || h.size.height <= 0) return damaged(image_type::jpeg, "no frame header");
  return h;
}

// The strongest reduction that keeps the longer side at least `smallest_useful_side`.
tjscalingfactor jpeg_scale(image_size size, int smallest_useful_side) {
  tjscalingfactor best{1, 1};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  const int longest = std::max(size.width, size.height);
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;  // enlargements
    if (TJSCALED(longest, f) < smallest_useful_side) continue;
    if (f.num * best.denom < best.num * f.denom) best = f;
  }
  return best;
}

// Adobe writes CMYK JPEGs with inverted samples (255 is no ink).
pixels cmyk_to_rgb(const pixels& cmyk) {
  pixels out = pixels::blank(cmyk.width, cmyk.height, 3);
  for (std::size_t i = 0, o = 0; i < cmyk.data.size(); i += 4, o += 3) {
    const unsigned k = cmyk.data[i + 3];
    for (int c = 0; c < 3; ++c) out.data[o + c] = static_cast<std::uint8_t>(cmyk.data[i + c] * k / 255);
  }
  return out;
}

result<pixels> decode_jpeg(std::string_view bytes, const decode_limits& limits) {
  tj_handle handle(tjInitDecompress());
  if (!handle) return fail(status::internal, "Could not start the JPEG decoder", tjGetErrorStr2(nullptr));
  auto header = jpeg_read_header(handle.get(), bytes);
  if (!header) return std::unexpected(header.error());
  if (auto ok = check_limits(header->size, limits); !ok) return std::unexpected(ok.error());

  const tjscalingfactor scale = jpeg_scale(header->size, limits.smallest_useful_side);
  const bool cmyk = header->colorspace == TJCS_CMYK || header->colorspace == TJCS_YCCK;
  pixels out = pixels::blank(TJSCALED(header->size.width, scale), TJSCALED(header->size.height, scale), cmyk ? 4 : 3);
  // A progressive file can hold thousands of tiny scans that each cost a pass over the picture.
  const int flags = TJFLAG_LIMITSCANS;
  if (tjDecompress2(handle.get(), bytes_of(bytes), bytes.size(), out.data.data(), out.width, 0, out.height,
                    cmyk ? TJPF_CMYK : TJPF_RGB, flags) != 0 &&
      tjGetErrorCode(handle.get()) == TJERR_FATAL) {
    return damaged(image_type::jpeg, tjGetErrorStr2(handle.get()));
  }
  // Warnings (a few stray bytes, a short final scan) still leave a picture worth keeping.
  return cmyk ? cmyk_to_rgb(out) : out;
}

// --- WebP ---

result<WebPBitstreamFeatures> webp_features(std::string_view bytes) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes_of(bytes), bytes.size(), &features) != VP8_STATUS_OK) {
    return damaged(image_type::webp, "WebPGetFeatures failed");
  }
  return features;
}

result<pixels> decode_webp(std::string_view bytes, const decode_limits& limits) {
  auto features = webp_features(bytes);
  if (!features) return std::unexpected(features.error());
  if (features->has_animation) {
    return fail(status::unsupported_media_type, "Animated WebP images are not accepted; upload a still picture");
  }
  if (auto ok = check_limits({features->width, features->height}, limits); !ok) return std::unexpected(ok.error());
  pixels out = pixels::blank(features->width, features->height, features->has_alpha ? 4 : 3);
  const int stride = out.width * out.channels;
  auto* decoded = features->has_alpha
                      ? WebPDecodeRGBAInto(bytes_of(bytes), bytes.size(), out.data.data(), out.data.size(), stride)
                      : WebPDecodeRGBInto(bytes_of(bytes), bytes.size(), out.data.data(), out.data.size(), stride);
  if (!decoded) return damaged(image_type::webp, "WebPDecode failed");
  return out;
}

}  // namespace

result<image_size> read_image_size(image_type type, std::string_view bytes) {
  switch (type) {
    case image_type::png: {
      png_reader reader;
      return png_size(reader, bytes);
    }
    case image_type::jpeg: {
      tj_handle handle(tjInitDecompress());
      if (!handle) return fail(status::internal, "Could not start the JPEG decoder");
      auto header = jpeg_read_header(handle.get(), bytes);
      if (!header) return std::unexpected(header.error());
      return header->size;
    }
    case image_type::webp: {
      auto features = webp_features(bytes);
      if (!features) return std::unexpected(features.error());
      return image_size{features->width, features->height};
    }
  }
  return fail(status::internal, "unknown image type");
}

result<pixels> decode_image(image_type type, std::string_view bytes, const decode_limits& limits) {
  switch (type) {
    case image_type::png:
      return decode_png(bytes, limits);
    case image_type::jpeg:
      return decode_jpeg(bytes, limits);
    case image_type::webp:
      return decode_webp(bytes, limits);
  }
  return fail(status::internal, "unknown image type");
}

}  // namespace tavelo::uploads
