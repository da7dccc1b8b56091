#pragma once
// The updater's work behind the four commands: check the endpoint, download and verify the
// archive, and put the verified release in place of the install directory. Every call blocks and
// runs off the main thread; the object may be shared by several at once.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "updater/minisign_verify.hpp"
#include "updater/release_manifest.hpp"

namespace tavelo::updater {

// A file every install directory made from a release archive holds (the release's version, one
// line). Without it the running copy is a development build and is never replaced.
inline constexpr std::string_view release_marker = "tavelo-release";
// The executable a release tree must hold, at its top.
inline constexpr std::string_view app_executable = "tavelo";
inline constexpr std::string_view install_failed = "Failed to move the new app into place";

struct updater_settings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // empty: updates are switched off in this build
  running_build build;
  std::filesystem::path install_dir;        // the folder of the running executable
  std::filesystem::path download_dir;       // per-user cache for archives being downloaded
  std::filesystem::path installation_file;  // where the installation id is kept; empty: none is sent
  std::string user_agent;
};

class updater {
 public:
  explicit updater(updater_settings settings);

  // Finishes or rolls back an update interrupted by a crash or power cut. Start-up only.
  void recover() const;

  std::expected<std::optional<release_update>, std::string> check();
  // Downloads the archive of the update `check` last found with this version and verifies it.
  std::expected<void, std::string> download(const std::string& version);
  // Installs the verified archive that `download` kept for this version.
  std::expected<void, std::string> install(const std::string& version);

 private:
  std::expected<void, std::string> enabled() const;
  std::expected<std::filesystem::path, std::string> verified_archive(const release_update& update) const;
  std::expected<release_update, std::string> checked(const std::string& version) const;

  updater_settings settings_;
  std::expected<minisign_key, std::string> key_;
  mutable std::mutex mutex_;
  // Runs may overlap (a slow one meets the next): one download or install at a time, as they share
  // the downloaded file and the working folders beside the install.
  std::mutex work_mutex_;
  std::optional<release_update> last_check_;
  std::optional<std::string> downloaded_version_;
  std::optional<std::string> installation_id_;
};

// The tree an unpacked archive holds: its one top-level folder, which must carry the executable.
std::expected<std::filesystem::path, std::string> release_tree_in(const std::filesystem::path& unpacked);

}  // namespace tavelo::updater
