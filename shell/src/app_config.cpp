/*
 * Assembles the application's configuration from build settings and answers which pages count as
 * its own. The configuration is built once and shared by reference, while the other functions work
 * on whatever configuration they are given. The dev server's address takes part in the page checks
 * only when its use is switched on.
 */
#include "app_config.hpp"

#include <algorithm>

#include "build_settings.hpp"
#include "url_origin.hpp"

namespace tavelo {
namespace {

// The placeholders stay in the endpoint as they are; nothing here fills them in. The leading slash
// joins the path directly to the backend URL.
constexpr std::string_view update_path = "/api/desktop/updates/{{target}}/{{arch}}/{{current_version}}";
constexpr std::string_view dev_server_root = "http://localhost:3100/";

app_config make_fixed_config() {
  app_config config;
  config.product_name = "Tavelo";
  config.version = std::string(build_settings::app_version);
  config.identifier = "com.orvane.tavelo";
  config.app_origin = std::string(app_scheme) + "://localhost";
  config.dev_server_url = std::string(dev_server_root);
  config.use_dev_server = build_settings::dev_server;
  config.content_url = config.use_dev_server ? config.dev_server_url : config.app_origin + "/index.html";
  config.main_window = window_config{
      .label = std::string(main_window_label),
      .title = "Tavelo",
      .width = 1440,
      .height = 900,
      .min_width = 1024,
      .min_height = 680,
  };
  config.updater.endpoints = {std::string(build_settings::backend_url) + std::string(update_path)};
  config.updater.pubkey = std::string(build_settings::updater_pubkey);
  return config;
}

// Checks length and alphabet without decoding: "QUJD" passes, while "QUJ" fails because 3 is not a
// multiple of 4.
bool is_base64_text(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
  });
}

}  // namespace

const app_config& fixed_config() {
  // Built on the first call and kept until the process exits, so callers may hold the reference.
  static const app_config config = make_fixed_config();
  return config;
}

// Stops at the first problem found. An endpoint that cannot be parsed gets the same message as one
// with a scheme that is not accepted.
std::expected<void, std::string> validate_updater_config(const updater_config& updater) {
  if (updater.endpoints.empty()) {
    return std::unexpected("plugins.updater: no update endpoint is configured");
  }
  for (const auto& endpoint : updater.endpoints) {
    // Plain http is tolerated only where nothing leaves the machine, the same rule the build
    // applies to the backend URL.
    auto origin = parse_url_origin(endpoint);
    if (!origin || (origin->scheme != "https" && !is_loopback_http(endpoint))) {
      return std::unexpected("plugins.updater: endpoint must use https: " + endpoint);
    }
  }
  if (!updater.pubkey.empty() && !is_base64_text(updater.pubkey)) {
    return std::unexpected(std::string("plugins.updater: pubkey is not base64 text"));
  }
  return {};
}

std::vector<std::string> own_page_patterns(const app_config& config) {
  std::vector<std::string> patterns{config.app_origin + "/*"};
  if (auto dev = parse_url_origin(config.dev_server_url); config.use_dev_server && dev) {
    patterns.push_back(dev->scheme + "://" + dev->host + "/*");
  }
  return patterns;
}

bool is_local_content(const app_config& config, std::string_view page_url) {
  auto page = parse_url_origin(page_url);
  // Must come before the comparisons, as two addresses that both fail to parse could compare
  // equal.
  if (!page) return false;
  if (page == parse_url_origin(config.app_origin)) return true;
  return config.use_dev_server && page == parse_url_origin(config.dev_server_url);
}

}  // namespace tavelo
