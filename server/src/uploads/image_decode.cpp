#include "uploads/image_decode.hpp"

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "uploads/jpeg_layout.hpp"

namespace tavelo::uploads {
namespace {

// PNG and WebP are decoded as RGBA at worst, and WebP's lossless decoder keeps its own four bytes
// a pixel besides.
constexpr int whole_picture_bytes_per_pixel = 4;
constexpr int coefficient_bytes_per_sample = 2;

struct tj_closer {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using tj_handle = std::unique_ptr<void, tj_closer>;

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::unexpected<error> damaged(image_type type, std::string_view why) {
  return fail(status::bad_request, fmt::format("The {} image is damaged and cannot be read", name_of(type)),
              std::string(why));
}

// "16", "10.7": megapixels as a person says them.
std::string megapixels(std::int64_t pixels) {
  const double mp = std::floor(static_cast<double>(pixels) / 100'000) / 10;
  return mp == std::floor(mp) ? fmt::format("{:.0f}", mp) : fmt::format("{:.1f}", mp);
}

result<void> check_limits(image_size size, const decode_limits& limits) {
  if (size.width <= 0 || size.height <= 0) return fail(status::bad_request, "The picture has no pixels");
  const auto count = static_cast<std::int64_t>(size.width) * size.height;
  if (size.width > limits.max_side || size.height > limits.max_side || count > limits.max_pixels) {
    return fail(status::bad_request,
                fmt::format("The picture is {} x {} pixels; at most {} pixels a side and {} megapixels are accepted",
                            size.width, size.height, limits.max_side, megapixels(limits.max_pixels)));
  }
  return {};
}

// For a decoder that holds the whole picture: `kind` names what the limit applies to.
result<void> check_held(image_size size, double bytes_per_pixel, std::int64_t max_held_bytes, std::string_view kind,
                        std::string_view advice) {
  const auto most = static_cast<std::int64_t>(static_cast<double>(max_held_bytes) / bytes_per_pixel);
  if (static_cast<std::int64_t>(size.width) * size.height <= most) return {};
  return fail(status::bad_request, fmt::format("The picture is {} x {} pixels; {} are accepted up to {} megapixels. {}",
                                               size.width, size.height, kind, megapixels(most), advice));
}

// The shorter and longer side of a picture, and what the caller needs of each.
struct cover {
  int longest, shortest;
  int needed_long, needed_short;
};
cover cover_of(image_size size, decode_target target) {
  const int longest = std::max(size.width, size.height);
  const int shortest = std::min(size.width, size.height);
  return {longest, shortest, std::min(target.long_side, longest), std::min(target.short_side, shortest)};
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

// libpng cannot shrink while decoding, so the whole picture is held at full size.
result<pixels> decode_png(std::string_view bytes, const decode_limits& limits) {
  png_reader reader;
  auto size = png_size(reader, bytes);
  if (!size) return std::unexpected(size.error());
  if (auto ok = check_limits(*size, limits); !ok) return std::unexpected(ok.error());
  if (auto ok = check_held(*size, whole_picture_bytes_per_pixel, limits.max_held_bytes, "PNG pictures",
                           "Save it smaller, or as a JPEG");
      !ok) {
    return std::unexpected(ok.error());
  }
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

// The strongest reduction (libjpeg-turbo scales by eighths in its inverse transform, for a
// fraction of the work) that still covers what the caller needs.
tjscalingfactor jpeg_scale(image_size size, decode_target target) {
  const cover c = cover_of(size, target);
  tjscalingfactor best{1, 1};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  for (int i = 0; factors && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;  // enlargements
    if (TJSCALED(c.longest, f) < c.needed_long || TJSCALED(c.shortest, f) < c.needed_short) continue;
    if (f.num * best.denom < best.num * f.denom) best = f;
  }
  return best;
}

// Adobe writes CMYK JPEGs with inverted samples (255 is no ink). In place: each RGB pixel is
// written at or before the CMYK pixel it comes from.
void cmyk_to_rgb(pixels& p) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < p.data.size(); i += 4, o += 3) {
    const unsigned k = p.data[i + 3];
    for (std::size_t c = 0; c < 3; ++c) p.data[o + c] = static_cast<std::uint8_t>(p.data[i + c] * k / 255);
  }
  p.data.resize(o);
  p.channels = 3;
}

result<pixels> decode_jpeg(std::string_view bytes, const decode_limits& limits, decode_target target) {
  tj_handle handle(tjInitDecompress());
  if (!handle) return fail(status::internal, "Could not start the JPEG decoder", tjGetErrorStr2(nullptr));
  auto header = jpeg_read_header(handle.get(), bytes);
  if (!header) return std::unexpected(header.error());
  if (auto ok = check_limits(header->size, limits); !ok) return std::unexpected(ok.error());
  // Markers we cannot follow are read as the costliest layout: all the coefficients of four
  // full-size components.
  const jpeg_layout layout = read_jpeg_layout(bytes).value_or(jpeg_layout{true, 4});
  if (layout.held_whole) {
    if (auto ok =
            check_held(header->size, coefficient_bytes_per_sample * layout.samples_per_pixel, limits.max_held_bytes,
                       "progressive JPEGs like this one", "Save it smaller, or as a standard (baseline) JPEG");
        !ok) {
      return std::unexpected(ok.error());
    }
  }

  const tjscalingfactor scale = jpeg_scale(header->size, target);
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
  if (cmyk) cmyk_to_rgb(out);
  return out;
}

// --- WebP ---

result<WebPBitstreamFeatures> webp_features(std::string_view bytes) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes_of(bytes), bytes.size(), &features) != VP8_STATUS_OK) {
    return damaged(image_type::webp, "WebPGetFeatures failed");
  }
  return features;
}

// libwebp shrinks to any size while decoding: exactly what covers the caller's need.
image_size webp_output_size(image_size size, decode_target target) {
  const cover c = cover_of(size, target);
  const double scale = std::min(
      1.0, std::max(static_cast<double>(c.needed_long) / c.longest, static_cast<double>(c.needed_short) / c.shortest));
  auto scaled = [&](int side) { return std::clamp(static_cast<int>(std::lround(side * scale)), 1, side); };
  return {scaled(size.width), scaled(size.height)};
}

result<pixels> decode_webp(std::string_view bytes, const decode_limits& limits, decode_target target) {
  auto features = webp_features(bytes);
  if (!features) return std::unexpected(features.error());
  if (features->has_animation) {
    return fail(status::unsupported_media_type, "Animated WebP images are not accepted; upload a still picture");
  }
  const image_size size{features->width, features->height};
  if (auto ok = check_limits(size, limits); !ok) return std::unexpected(ok.error());
  if (auto ok = check_held(size, whole_picture_bytes_per_pixel, limits.max_held_bytes, "WebP pictures",
                           "Save it smaller, or as a JPEG");
      !ok) {
    return std::unexpected(ok.error());
  }
  // The lossy decoder shrinks colour and alpha apart, so the colour of see-through pixels bleeds
  // into their neighbours; such pictures are decoded whole and shrunk by downscale_area instead.
  constexpr int lossless_format = 2;
  const bool shrinks_cleanly = !features->has_alpha || features->format == lossless_format;
  const image_size scaled = shrinks_cleanly ? webp_output_size(size, target) : size;
  pixels out = pixels::blank(scaled.width, scaled.height, features->has_alpha ? 4 : 3);

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return fail(status::internal, "Could not start the WebP decoder");
  if (scaled.width != size.width || scaled.height != size.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = scaled.width;
    config.options.scaled_height = scaled.height;
  }
  config.output.colorspace = features->has_alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.data.data();
  config.output.u.RGBA.stride = out.width * out.channels;
  config.output.u.RGBA.size = out.data.size();
  const VP8StatusCode decoded = WebPDecode(bytes_of(bytes), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
  if (decoded != VP8_STATUS_OK) return damaged(image_type::webp, fmt::format("WebPDecode failed: {}", +decoded));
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

result<pixels> decode_image(image_type type, std::string_view bytes, const decode_limits& limits,
                            decode_target target) {
  switch (type) {
    case image_type::png:
      return decode_png(bytes, limits);
    case image_type::jpeg:
      return decode_jpeg(bytes, limits, target);
    case image_type::webp:
      return decode_webp(bytes, limits, target);
  }
  return fail(status::internal, "unknown image type");
}

}  // namespace tavelo::uploads
