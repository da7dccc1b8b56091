#include "messaging/revalidation.hpp"

#include <sodium.h>

#include <fmt/format.h>

namespace tavelo::messaging {
namespace {

// 128 bits: two different bodies never share a tag in practice.
constexpr std::size_t tag_bytes = 16;

// A digest, not std::hash: every server instance behind the balancer must give one body one tag.
std::string entity_tag(const std::string& body) {
  unsigned char digest[tag_bytes];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(body.data()), body.size(), nullptr,
                     0);
  std::string tag = "\"";
  for (unsigned char byte : digest) tag += fmt::format("{:02x}", byte);
  return tag + "\"";
}

// If-None-Match holds one tag, a list, or "*"; a weak tag matches its strong twin for a GET.
bool matches(std::string_view header, std::string_view tag) {
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == tag || item == "*") return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

http::response revalidated_json(const http::request& req, const nlohmann::json& body) {
  auto answer = http::json_response(200, body);
  const std::string tag = entity_tag(answer.body);
  if (matches(req.header("If-None-Match"), tag)) {
    answer.status = 304;
    answer.body.clear();
  }
  answer.headers.emplace_back("ETag", tag);
  // Private: the answer is one user's inbox. no-cache: kept, but asked about again on every poll.
  answer.headers.emplace_back("Cache-Control", "private, no-cache");
  return answer;
}

}  // namespace tavelo::messaging
