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

void add_tag(http::response& answer, const std::string& tag) {
  answer.headers.emplace_back("ETag", tag);
  // Private: the answer is one user's inbox. no-cache: kept, but asked about again on every poll.
  answer.headers.emplace_back("Cache-Control", "private, no-cache");
}

}  // namespace

http::response revalidated_json(const http::request& req, const nlohmann::json& body) {
  const std::string tag = entity_tag(http::json_response(200, body).body);
  if (unchanged(req, tag)) return not_modified(tag);
  return tagged_json(body, tag);
}

std::string version_tag(std::string_view kind, std::initializer_list<std::int64_t> parts) {
  std::string tag = "\"";
  tag += kind;
  for (const std::int64_t part : parts) tag += fmt::format(".{}", part);
  return tag + "\"";
}

std::int64_t member_details_period(std::int64_t now_ms) { return now_ms / member_details_refresh_ms; }

bool unchanged(const http::request& req, const std::string& tag) { return matches(req.header("If-None-Match"), tag); }

http::response not_modified(const std::string& tag) {
  http::response answer;
  answer.status = 304;
  add_tag(answer, tag);
  return answer;
}

http::response tagged_json(const nlohmann::json& body, const std::string& tag) {
  auto answer = http::json_response(200, body);
  add_tag(answer, tag);
  return answer;
}

}  // namespace tavelo::messaging
