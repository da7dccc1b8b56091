// Writes the pictures the upload benchmark sends into the folder given: one file per kind and
// size, named KIND-WIDTHxHEIGHT.EXT. Large in pixels, small in bytes (smooth colour compresses
// well), so that every one fits under the upload limit and only the decoding is costly.
#include <turbojpeg.h>
#include <webp/encode.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "uploads/image_encode.hpp"

namespace {

namespace fs = std::filesystem;
using tavelo::uploads::pixels;

// Slow gradients, as a sky or a wall in a photo.
pixels scene(int width, int height) {
  pixels p = pixels::blank(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = p.at(x, y);
      px[0] = static_cast<std::uint8_t>(x * 200 / width);
      px[1] = static_cast<std::uint8_t>(y * 200 / height);
      px[2] = static_cast<std::uint8_t>(((x + y) * 100) / (width + height) + 80);
    }
  }
  return p;
}

pixels flat(int width, int height) {
  pixels p = pixels::blank(width, height, 3);
  for (std::size_t i = 0; i < p.data.size(); i += 3) p.data[i] = 200, p.data[i + 1] = 120, p.data[i + 2] = 40;
  return p;
}

std::string jpeg(const pixels& p, bool progressive) {
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(handle, p.data.data(), p.width, 0, p.height, TJPF_RGB, &out, &size, TJSAMP_420, 85,
                             progressive ? TJFLAG_PROGRESSIVE : 0);
  std::string bytes = rc == 0 ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

std::string webp(const pixels& p, bool lossless) {
  std::uint8_t* out = nullptr;
  const int stride = p.width * 3;
  const std::size_t size = lossless ? WebPEncodeLosslessRGB(p.data.data(), p.width, p.height, stride, &out)
                                    : WebPEncodeRGB(p.data.data(), p.width, p.height, stride, 80, &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

bool write(const fs::path& path, const std::string& bytes) {
  if (bytes.empty()) return false;
  std::ofstream(path, std::ios::binary) << bytes;
  fmt::print("{} {}\n", path.filename().string(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fmt::print(stderr, "usage: {} FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  // 7,000 x 7,000 is 49 megapixels: under the 50 that a sequential JPEG may have, and the size a
  // 190 KB PNG can claim. 4,000 x 4,000 is the largest PNG or WebP accepted whole.
  const pixels big = scene(7'000, 7'000);
  const pixels medium = scene(4'000, 4'000);
  bool ok = write(dir / "jpeg-7000x7000.jpg", jpeg(big, false)) &&
            write(dir / "progressive-jpeg-4000x4000.jpg", jpeg(medium, true)) &&
            write(dir / "png-7000x7000.png", tavelo::uploads::encode_png(flat(7'000, 7'000)).value_or("")) &&
            write(dir / "png-4000x4000.png", tavelo::uploads::encode_png(medium).value_or("")) &&
            write(dir / "webp-7000x7000.webp", webp(big, false)) &&
            write(dir / "lossless-webp-4000x4000.webp", webp(flat(4'000, 4'000), true));
  return ok ? 0 : 1;
}
