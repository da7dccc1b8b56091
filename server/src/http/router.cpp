/*
 * Keeps a list of routes and finds the one for a method and path. Patterns are split into segments
 * when added and the path when looked up, both by split_path, so the two compare segment by
 * segment. Routes are tried in the order they were added, and the first full match wins.
 */
#include "http/router.hpp"

namespace tavelo::http {
namespace {

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Empty pieces are dropped, so "/a//b/" gives a and b, and "/" gives no segments.
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool is_param(const std::string& segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

// Path parameters arrive percent-encoded; handlers see the decoded text.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // "%2F" becomes 2 * 16 + 15 = 47, a slash; an incomplete or non-hex escape is kept as it
    // stands.
    if (in[i] == '%' && i + 2 < in.size()) {
      auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      int hi = hex(in[i + 1]);
      int lo = hex(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

}  // namespace

void router::add_open(std::string method, std::string pattern, open_handler fn, head_check before_body) {
  routes_.push_back({std::move(method), split_path(pattern), access::open, std::move(fn), {}, std::move(before_body)});
}

void router::add_signed_in(std::string method, std::string pattern, signed_in_handler fn) {
  routes_.push_back({std::move(method), split_path(pattern), access::signed_in, {}, std::move(fn), {}});
}

router::match router::find(std::string_view method, std::string_view path) const {
  const auto segments = split_path(path);
  match out;
  for (const auto& r : routes_) {
    if (r.segments.size() != segments.size()) continue;
    std::vector<std::pair<std::string, std::string>> params;
    bool same = true;
    for (std::size_t i = 0; i < segments.size() && same; ++i) {
      if (is_param(r.segments[i])) {
        // Decoding after the split keeps an encoded slash inside its parameter. Literal segments
        // are compared undecoded.
        params.emplace_back(r.segments[i].substr(1, r.segments[i].size() - 2), percent_decode(segments[i]));
      } else {
        same = r.segments[i] == segments[i];
      }
    }
    if (!same) continue;
    if (r.method == method) {
      // Points into routes_, so adding a route later can leave it dangling.
      out.found = &r;
      out.params = std::move(params);
      return out;
    }
    // The path fits but the method differs: note the method and go on, as a later route may still
    // match both.
    if (!out.allowed_methods.empty()) out.allowed_methods += ", ";
    out.allowed_methods += r.method;
  }
  return out;
}

}  // namespace tavelo::http
