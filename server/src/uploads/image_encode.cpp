/*
 * Compresses a pixel view into a JPEG or PNG held in memory and returns it as a string. Both
 * encoders hand the view's stride to the library, so a crop pointing into a larger picture is
 * written without being copied first. Library failures come back as internal errors carrying the
 * library's own message.
 */
#include "uploads/image_encode.hpp"

#include <png.h>
#include <turbojpeg.h>

#include <memory>

namespace tavelo::uploads {
namespace {

struct tj_closer {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct tj_buffer_free {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

result<std::string> encode_jpeg(pixel_view in, int quality) {
  std::unique_ptr<void, tj_closer> handle(tjInitCompress());
  if (!handle) return fail(status::internal, "Could not start the JPEG encoder", tjGetErrorStr2(nullptr));
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // RGBX skips the fourth byte without blending, so a see-through pixel comes out in its stored
  // colour.
  const int format = in.channels == 4 ? TJPF_RGBX : TJPF_RGB;
  const int rc = tjCompress2(handle.get(), in.origin, in.width, static_cast<int>(in.stride), in.height, format, &out,
                             &size, TJSAMP_420, quality, 0);
  // Takes ownership before rc is looked at, so a buffer allocated by a failed call is freed too.
  std::unique_ptr<unsigned char, tj_buffer_free> owned(out);
  if (rc != 0) return fail(status::internal, "Could not encode the picture", tjGetErrorStr2(handle.get()));
  return std::string(reinterpret_cast<const char*>(out), size);
}

result<std::string> encode_png(pixel_view in) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(in.width);
  image.height = static_cast<png_uint_32>(in.height);
  image.format = in.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // In samples, which at eight bits are bytes.
  const auto row_stride = static_cast<png_int_32>(in.stride);
  // The first call only measures.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, in.origin, row_stride, nullptr)) {
    return fail(status::internal, "Could not encode the picture", image.message);
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, in.origin, row_stride, nullptr)) {
    return fail(status::internal, "Could not encode the picture", image.message);
  }
  // The second call sets size to the bytes it really wrote.
  out.resize(size);
  return out;
}

}  // namespace tavelo::uploads
