/*
 * Compresses a blank picture with TurboJPEG in several layouts and checks what the header reader
 * says about each. The bytes go from the helper straight into the reader, which must tell
 * progressive from baseline files and work out the stored samples per pixel. Files cut off before
 * their scan must give no layout.
 */
#include "uploads/jpeg_layout.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>

#include "uploads/pixels.hpp"

namespace tavelo::uploads {
namespace {

std::string jpeg(int subsampling, int flags) {
  const pixels p = pixels::blank(64, 48, 3);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and no size given, TurboJPEG allocates the output itself, so the bytes are
  // copied out before tjFree releases it.
  EXPECT_EQ(tjCompress2(handle, p.data.data(), p.width, 0, p.height, TJPF_RGB, &out, &size, subsampling, 90, flags), 0);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// The layout decides how much memory a decode may need, so each kind must be read right.
TEST(JpegLayout, TellsProgressiveFilesAndSamplesPerPixel) {
  struct kase {
    const char* what;
    std::string bytes;
    bool held_whole;
    double samples_per_pixel;
  };
  const std::string baseline = jpeg(TJSAMP_420, 0);
  // Luma counts one sample per pixel and the two chroma planes add their share: 4:2:0 keeps a
  // quarter of each, so 1 + 2 / 4 = 1.5, while 4:2:2 keeps half, giving 2.
  const kase cases[] = {
      {"baseline 4:2:0", baseline, false, 1.5},
      {"baseline 4:4:4", jpeg(TJSAMP_444, 0), false, 3},
      {"baseline 4:2:2", jpeg(TJSAMP_422, 0), false, 2},
      {"grey", jpeg(TJSAMP_GRAY, 0), false, 1},
      {"progressive 4:2:0", jpeg(TJSAMP_420, TJFLAG_PROGRESSIVE), true, 1.5},
      {"progressive 4:4:4", jpeg(TJSAMP_444, TJFLAG_PROGRESSIVE), true, 3},
      {"stray bytes before a segment", baseline.substr(0, 2) + "junk" + baseline.substr(2), false, 1.5},
  };
  for (const auto& c : cases) {
    auto layout = read_jpeg_layout(c.bytes);
    ASSERT_TRUE(layout.has_value()) << c.what;
    EXPECT_EQ(layout->held_whole, c.held_whole) << c.what;
    EXPECT_DOUBLE_EQ(layout->samples_per_pixel, c.samples_per_pixel) << c.what;
  }
  // The first cut keeps just the two start bytes, the second everything up to the scan marker.
  for (const std::string& cut : {baseline.substr(0, 2), baseline.substr(0, baseline.find("\xFF\xDA"))}) {
    EXPECT_FALSE(read_jpeg_layout(cut).has_value()) << "no scan: " << cut.size() << " bytes";
  }
}

}  // namespace
}  // namespace tavelo::uploads
