#pragma once
// Percent-decoding of URL paths into well-formed UTF-8.

#include <string>
#include <string_view>

namespace tavelo {

// Decodes every "%XX" escape; a "%" not followed by two hex digits stays as it is.
// Each ill-formed UTF-8 sequence in the result becomes U+FFFD, so the answer is
// always valid UTF-8 whatever bytes the escapes produced.
std::string url_percent_decode(std::string_view text);

}  // namespace tavelo
