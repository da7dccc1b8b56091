/*
 * Splits an absolute URL into scheme, host and port and decides whether a host is this machine.
 * parse_url_origin takes the scheme from url_scheme, cuts out the authority, refuses ambiguous
 * characters in it and then separates host from port; a failure at any step gives nullopt.
 * is_loopback_http builds on that result and hands the host, already free of brackets, to
 * is_loopback_host. Host names are compared as text and are not resolved.
 */
#include "url_origin.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace tavelo {
namespace {

constexpr std::string_view authority_start = "://";
constexpr std::string_view authority_end = "/?#";
constexpr int loopback_first_octet = 127;
constexpr int max_octet = 255;

// ASCII only and independent of the C locale; other bytes pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), lower);
  return out;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters that parsers disagree about: one URL must not mean two hosts.
bool is_ambiguous(char c) {
  // Where char is signed, a byte from 0x80 up would be negative without the cast and count as a
  // control character.
  auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f || c == '\\' || c == '@' || c == '%';
}

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  constexpr std::size_t max_digits = 5;
  // Leading zeros count towards the limit: "00080" is port 80, "000080" is refused. "99999" passes
  // here and fails the UINT16_MAX test below.
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > UINT16_MAX) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool is_ipv6_literal(const std::string& text) {
  std::array<unsigned char, 16> address{};
  return inet_pton(AF_INET6, text.c_str(), address.data()) == 1;
}

// Four decimal numbers 0-255 without leading zeros: the one spelling every resolver reads alike
// (inet_aton would also take "127.1" and octal "0177.0.0.1").
std::optional<std::array<int, 4>> parse_dotted_quad(std::string_view host) {
  std::array<int, 4> octets{};
  for (std::size_t index = 0; index < octets.size(); ++index) {
    auto dot = host.find('.');
    bool last = index + 1 == octets.size();
    // A dot must follow every part but the fourth: "1.2.3" fails at its third part, "1.2.3.4.5" at
    // its fourth.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto part = host.substr(0, dot);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
    if (!std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // Needs no error check: one to three digits were verified above, so the value is at most 999.
    std::from_chars(part.data(), part.data() + part.size(), octets[index]);
    if (octets[index] > max_octet) return std::nullopt;
    host = last ? std::string_view() : host.substr(dot + 1);
  }
  return octets;
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  auto colon = url.find(':');
  // Refusing an empty scheme here also keeps front() below valid.
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  auto scheme = url.substr(0, colon);
  auto first = lower(scheme.front());
  if (first < 'a' || first > 'z' || !std::ranges::all_of(scheme, is_scheme_char)) return std::nullopt;
  return lowered(scheme);
}

std::optional<url_origin> parse_url_origin(std::string_view url) {
  auto scheme = url_scheme(url);
  // Lowering keeps the length, so the scheme's size still works as an offset into the original
  // URL.
  if (!scheme || url.substr(scheme->size()).substr(0, authority_start.size()) != authority_start) return std::nullopt;
  auto rest = url.substr(scheme->size() + authority_start.size());
  auto authority = rest.substr(0, rest.find_first_of(authority_end));
  if (authority.empty() || std::ranges::any_of(authority, is_ambiguous)) return std::nullopt;

  std::string_view host;
  std::string_view after_host;
  if (authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    after_host = authority.substr(close + 1);
    if (!is_ipv6_literal(std::string(host))) return std::nullopt;
  } else {
    auto colon = authority.find(':');
    host = authority.substr(0, colon);
    after_host = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    // An unbracketed "::1" is cut at its first colon, which leaves an empty host and is refused.
    if (host.empty() || host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }

  url_origin origin{.scheme = *scheme, .host = lowered(host), .port = std::nullopt};
  if (!after_host.empty()) {
    // After a bracketed literal the rest may be anything, so "[::1]x" ends here. A bare "host:"
    // fails in parse_port, which refuses empty digits.
    if (after_host.front() != ':') return std::nullopt;
    origin.port = parse_port(after_host.substr(1));
    if (!origin.port) return std::nullopt;
  }
  return origin;
}

bool is_loopback_host(std::string_view host) {
  if (lowered(host) == "localhost") return true;
  if (auto octets = parse_dotted_quad(host)) return (*octets)[0] == loopback_first_octet;
  std::array<unsigned char, 16> address{};
  if (inet_pton(AF_INET6, std::string(host).c_str(), address.data()) != 1) return false;
  constexpr std::array<unsigned char, 16> ipv6_loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return address == ipv6_loopback;
}

bool is_loopback_http(std::string_view url) {
  auto origin = parse_url_origin(url);
  return origin && origin->scheme == "http" && is_loopback_host(origin->host);
}

}  // namespace tavelo
