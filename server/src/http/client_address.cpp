/*
 * Decides which address a request is counted and logged under. Configured blocks become byte
 * arrays with a prefix length, and client_of walks a forwarded chain from the right until a hop
 * lies outside them. Configured text, peers and hops all pass through parse_address, so both sides
 * of a comparison have the same form. address_bucket uses none of the blocks and only groups
 * addresses under a shared key.
 */
#include "http/client_address.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v6.hpp>

namespace tavelo::http {
namespace {

namespace ip = boost::asio::ip;

constexpr unsigned subscriber_prefix_v6 = 64;

std::string_view trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// IPv4-mapped IPv6 addresses count as the IPv4 address they carry.
std::optional<ip::address> parse_address(std::string_view text) {
  boost::system::error_code ec;
  auto address = ip::make_address(std::string(trim(text)), ec);
  if (ec) return std::nullopt;
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::address(ip::make_address_v4(ip::v4_mapped, address.to_v6()));
  }
  return address;
}

bool prefix_matches(const unsigned char* a, const unsigned char* b, unsigned prefix) {
  const unsigned whole = prefix / 8;
  // For a /0 block whole is 0, so nothing is compared and each address of the same family matches.
  if (std::memcmp(a, b, whole) != 0) return false;
  const unsigned rest = prefix % 8;
  // Must return before a[whole] is read: for a full-width prefix that index lies one past the
  // address bytes.
  if (rest == 0) return true;
  // A /12 gives whole 1, rest 4 and mask 0xF0: second bytes 16 and 31 both reduce to 16 and match,
  // while 32 does not.
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

}  // namespace

result<trusted_proxies> trusted_proxies::parse(const std::vector<std::string>& blocks) {
  trusted_proxies out;
  for (const auto& text : blocks) {
    auto refuse = [&text] {
      return fail(status::bad_request, fmt::format("--trust-proxy: '{}' is not an address or CIDR block", text));
    };
    auto slash = text.find('/');
    auto address = parse_address(std::string_view(text).substr(0, slash));
    if (!address) return refuse();
    block b;
    b.v6 = address->is_v6();
    // The width follows the converted address, so an IPv4-mapped block takes a prefix of 32 at
    // most.
    const unsigned width = b.v6 ? 128 : 32;
    b.prefix = width;
    if (slash != std::string::npos) {
      std::string_view digits = std::string_view(text).substr(slash + 1);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), b.prefix);
      // The end check refuses trailing text such as "8x", and the width check refuses /33 on IPv4.
      if (ec != std::errc{} || end != digits.data() + digits.size() || digits.empty() || b.prefix > width)
        return refuse();
    }
    if (b.v6) {
      auto bytes = address->to_v6().to_bytes();
      std::copy(bytes.begin(), bytes.end(), b.bytes);
    } else {
      auto bytes = address->to_v4().to_bytes();
      std::copy(bytes.begin(), bytes.end(), b.bytes);
    }
    out.blocks_.push_back(b);
  }
  return out;
}

bool trusted_proxies::trusts(std::string_view text) const {
  auto address = parse_address(text);
  if (!address) return false;
  for (const auto& b : blocks_) {
    if (b.v6 != address->is_v6()) continue;
    if (b.v6) {
      auto bytes = address->to_v6().to_bytes();
      if (prefix_matches(bytes.data(), b.bytes, b.prefix)) return true;
    } else {
      auto bytes = address->to_v4().to_bytes();
      if (prefix_matches(bytes.data(), b.bytes, b.prefix)) return true;
    }
  }
  return false;
}

std::string trusted_proxies::client_of(std::string_view peer, std::string_view forwarded_for) const {
  // An unlisted peer is returned exactly as received, without being parsed and printed again.
  if (blocks_.empty() || !trusts(peer)) return std::string(peer);
  std::string_view client = peer;
  // Walk from the right: each trusted hop vouches for the address left of it.
  while (!forwarded_for.empty()) {
    auto comma = forwarded_for.rfind(',');
    std::string_view hop = trim(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
    forwarded_for = comma == std::string_view::npos ? std::string_view{} : forwarded_for.substr(0, comma);
    if (hop.empty()) continue;
    auto address = parse_address(hop);
    // A hop that is no address was written by someone we cannot trust: the proxy right of it is
    // the last we know.
    if (!address) break;
    // Set before the trust test, so when every hop is trusted the left-most one is the answer.
    // With hops A, B, P and only P trusted, P is passed, B is returned and A is never looked at.
    client = hop;
    if (!trusts(hop)) break;
  }
  auto address = parse_address(client);
  return address ? address->to_string() : std::string(peer);
}

std::string address_bucket(std::string_view text) {
  auto address = parse_address(text);
  if (!address) return std::string(text);
  if (address->is_v4()) return address->to_string();
  // canonical clears the bits after the prefix, so all addresses in one /64 print as the same key.
  auto network = ip::make_network_v6(address->to_v6(), subscriber_prefix_v6).canonical();
  return network.to_string();
}

}  // namespace tavelo::http
