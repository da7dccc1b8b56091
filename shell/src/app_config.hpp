#pragma once
// The shell's fixed configuration: compiled in, never read from disk or the environment.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo {

struct window_config {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool title_visible = false;
  bool resizable = true;
  bool closable = true;
  bool decorated = true;
};

struct updater_config {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 text of a minisign public-key file
};

struct app_config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string app_origin;   // the scheme and host the packed files are served from
  std::string content_url;  // what the main window loads first
  std::string dev_server_url;
  bool use_dev_server = false;
  window_config main_window;
  updater_config updater;
};

inline constexpr std::string_view app_scheme = "tavelo";
inline constexpr std::string_view main_window_label = "main";

const app_config& fixed_config();

// Checks the updater section; the message names the section the way start-up reports it.
std::expected<void, std::string> validate_updater_config(const updater_config& updater);

// Address patterns ("scheme://host/path*", as web engines take them for injected scripts) that
// cover the application's own content. They cannot name a port, so they may cover more than
// is_local_content accepts; whoever uses them checks each page again.
std::vector<std::string> own_page_patterns(const app_config& config);

// True when a page at this address is the application's own content (packed files or, in
// development builds, the development server); only such pages may call native commands.
bool is_local_content(const app_config& config, std::string_view page_url);

}  // namespace tavelo
