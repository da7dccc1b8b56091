#pragma once
// The updater's two requests over libcurl: the check (a small JSON answer) and the archive
// download into a file, resumed from what an interrupted download left. Only https, and plain
// http to a loopback address (where nothing leaves the machine), are accepted.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavelo::updater {

// True when the updater may use this address.
bool allowed_update_url(std::string_view url);

struct check_answer {
  long status = 0;
  std::string body;
};

// `installation_id`, when not empty, goes with the check so the feed can place it in a roll-out.
std::expected<check_answer, std::string> fetch_check(const std::string& url, const std::string& user_agent,
                                                     const std::string& installation_id = {});

// Downloads into `file`, continuing a partial file of an earlier attempt at the same address
// when the server still has the same archive (its tag is kept beside the file).
std::expected<void, std::string> download_archive(const std::string& url, const std::filesystem::path& file,
                                                  const std::string& user_agent);

}  // namespace tavelo::updater
