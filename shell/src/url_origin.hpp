#pragma once
// The scheme, host and port of absolute URLs, for the checks that decide what may stay plain
// http and which pages are the application's own. Anything the reader is unsure about (user
// names in the authority, backslashes, spaces, malformed ports or IPv6 literals) is no origin at
// all: every caller treats "no origin" as "not trusted".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelo {

struct url_origin {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 literal without its brackets
  std::optional<std::uint16_t> port;

  bool operator==(const url_origin&) const = default;
};

// The origin of a URL of the form scheme://host[:port][/path][?query][#fragment].
std::optional<url_origin> parse_url_origin(std::string_view url);

// The scheme of any absolute URL ("mailto:x" has one, but no origin), lower case.
std::optional<std::string> url_scheme(std::string_view url);

// "localhost" itself, an IPv4 address in 127.0.0.0/8 written as four decimal numbers, or ::1.
bool is_loopback_host(std::string_view host);

// True for plain http:// to a loopback host, where nothing leaves the machine.
bool is_loopback_http(std::string_view url);

}  // namespace tavelo
