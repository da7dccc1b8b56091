#pragma once
// Cameras store a photo as the sensor saw it and record in EXIF how to turn it upright. We drop
// EXIF when re-encoding, so the turn must be read first and applied to the pixels.
#include <string_view>

namespace tavelo::uploads {

// The EXIF orientation of a JPEG file, 1 to 8 (1: upright as stored); 1 when it has none or the
// record is malformed.
int jpeg_orientation(std::string_view jpeg);

}  // namespace tavelo::uploads
