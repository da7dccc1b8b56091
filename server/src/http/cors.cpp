/*
 * Checks request origins against one list, fixed at construction, and writes the matching response
 * headers. preflight calls decorate itself, so its caller must not decorate that answer again.
 */
#include "http/cors.hpp"

#include <algorithm>

namespace tavelo::http {
namespace {

constexpr std::string_view desktop_origin = "tavelo://localhost";
constexpr std::string_view allowed_methods = "GET, POST, PUT, PATCH, DELETE";
constexpr std::string_view allowed_headers = "Authorization, Content-Type, Idempotency-Key";
// Browsers cap this anyway (Chromium at two hours); ten minutes keeps a changed policy visible soon.
constexpr std::string_view preflight_max_age_seconds = "600";

}  // namespace

cors_policy::cors_policy(std::vector<std::string> extra_origins) : origins_(std::move(extra_origins)) {
  origins_.emplace_back(desktop_origin);
}

bool cors_policy::allows(std::string_view origin) const {
  // The match is exact text, so scheme, host and port must all be spelled as configured.
  return !origin.empty() && std::ranges::find(origins_, origin) != origins_.end();
}

bool cors_policy::is_preflight(const request& req) const {
  // An OPTIONS request without this header is not a preflight and goes on to normal routing.
  return req.method == "OPTIONS" && !req.header("Access-Control-Request-Method").empty();
}

response cors_policy::preflight(const request& req) const {
  response res;
  res.status = 204;
  res.content_type.clear();
  // A refused origin still gets the 204, only without the headers a browser needs to go ahead.
  if (allows(req.header("Origin"))) {
    res.headers.emplace_back("Access-Control-Allow-Methods", allowed_methods);
    res.headers.emplace_back("Access-Control-Allow-Headers", allowed_headers);
    res.headers.emplace_back("Access-Control-Max-Age", preflight_max_age_seconds);
  }
  decorate(req, res);
  return res;
}

void cors_policy::decorate(const request& req, response& res) const {
  std::string_view origin = req.header("Origin");
  if (allows(origin)) res.headers.emplace_back("Access-Control-Allow-Origin", origin);
  // Added for refused origins too, so a cache does not reuse their answer for an allowed one.
  res.headers.emplace_back("Vary", "Origin");
}

}  // namespace tavelo::http
