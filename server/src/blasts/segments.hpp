#pragma once
// How many SMS a text takes. A text written only in the GSM 7-bit alphabet packs 160 characters
// into one message; any other character makes the whole text UCS-2, 70 to a message. Longer texts
// travel as concatenated parts, each losing room to the header that joins them.
#include <cstdint>
#include <string_view>

namespace tavelo::blasts {

enum class sms_encoding { gsm7, ucs2 };

struct segment_count {
  sms_encoding encoding = sms_encoding::gsm7;
  std::int64_t segments = 0;
  // Septets for GSM-7 (characters of the extension table take two), UTF-16 units for UCS-2.
  std::int64_t units = 0;
};

// The text is valid UTF-8.
segment_count count_segments(std::string_view text);

std::string_view name_of(sms_encoding encoding);

}  // namespace tavelo::blasts
