/*
 * Carries an update through three steps: check remembers what the manifest offered, download
 * fetches and verifies that archive, and install unpacks it and swaps it in. The later steps are
 * given a version and look it up in the remembered check, so they must follow it in that order.
 * mutex_ guards the remembered results and is not held during transfers, while work_mutex_ is held
 * through a whole download or install. Where both are held, work_mutex_ is taken first.
 */
#include "updater/updater.hpp"

#include <unistd.h>

#include <fmt/core.h>

#include "updater/archive_extract.hpp"
#include "updater/install_swap.hpp"
#include "updater/installation_id.hpp"
#include "updater/privileged_swap.hpp"
#include "updater/update_transfer.hpp"

namespace tavelo::updater {
namespace {

namespace fs = std::filesystem;

// The version is part of the name, so "1.2.0" and "1.3.0" do not continue each other's partial
// file.
std::string archive_file_name(const release_update& update) { return "tavelo-" + update.version.text + ".tar.gz"; }

bool writable(const fs::path& dir) { return ::access(dir.c_str(), W_OK) == 0; }

}  // namespace

// The key is read from settings_, since the parameter has been moved from; settings_ must
// therefore stay declared before key_. A missing or unreadable key is stored as an error for
// enabled() to report.
updater::updater(updater_settings settings)
    : settings_(std::move(settings)),
      key_(settings_.pubkey.empty()
               ? std::unexpected(std::string("updates are switched off in this build (no public key)"))
               : parse_public_key(settings_.pubkey)) {}

// Has to succeed before verified_archive, which dereferences key_ without testing it.
std::expected<void, std::string> updater::enabled() const {
  if (!key_) return std::unexpected(key_.error());
  if (settings_.endpoints.empty()) return std::unexpected(std::string("no update endpoint is configured"));
  return {};
}

// Best effort: without the release marker or a writable parent folder nothing is done, and the
// outcome is not reported.
void updater::recover() const {
  std::error_code ec;
  if (settings_.install_dir.empty() || !fs::exists(settings_.install_dir / release_marker, ec)) return;
  auto paths = swap_paths_for(settings_.install_dir);
  if (writable(paths.install.parent_path())) (void)recover_interrupted_swap(paths);
}

std::expected<std::optional<release_update>, std::string> updater::check() {
  if (auto on = enabled(); !on) return std::unexpected(on.error());
  std::string last_failure;
  std::string installation;
  if (!settings_.installation_file.empty()) {
    // The id is fetched once and then reused. The local copy lets the requests below run without
    // the lock.
    std::lock_guard lock(mutex_);
    if (!installation_id_) installation_id_ = installation_id(settings_.installation_file);
    installation = *installation_id_;
  }
  // Endpoints are tried in order; the first that answers decides.
  for (const auto& endpoint : settings_.endpoints) {
    auto answer = fetch_check(expand_endpoint(endpoint, settings_.build), settings_.user_agent, installation);
    if (!answer) {
      last_failure = answer.error();
      // Only a request that got no answer moves on to the next endpoint. An error status such as
      // 404, or an unusable manifest, ends the check.
      continue;
    }
    if (answer->status == 204) return std::optional<release_update>();
    if (answer->status < 200 || answer->status > 299) {
      return std::unexpected(fmt::format("the update endpoint answered status {}", answer->status));
    }
    auto update = read_manifest(answer->body, settings_.build);
    if (!update) return std::unexpected(update.error());
    std::lock_guard lock(mutex_);
    // A result without an update is stored too, and from then on a version found earlier is
    // refused.
    last_check_ = *update;
    return update;
  }
  // enabled() made sure there is at least one endpoint, so a failure has been recorded by now.
  return std::unexpected(last_failure);
}

// Returns a copy, so the caller can work on it while another check replaces last_check_. Versions
// are compared as exact text.
std::expected<release_update, std::string> updater::checked(const std::string& version) const {
  std::lock_guard lock(mutex_);
  if (!last_check_ || last_check_->version.text != version) {
    return std::unexpected("no update to version " + version + " has been found by a check");
  }
  return *last_check_;
}

// Both callers hold work_mutex_, which keeps another run from changing the file while it is being
// verified.
std::expected<fs::path, std::string> updater::verified_archive(const release_update& update) const {
  auto signature = parse_signature(update.signature);
  if (!signature) return std::unexpected(signature.error());
  auto file = settings_.download_dir / archive_file_name(update);
  if (auto verified = verify_file(file, *signature, *key_); !verified) return std::unexpected(verified.error());
  return file;
}

std::expected<void, std::string> updater::download(const std::string& version) {
  if (auto on = enabled(); !on) return std::unexpected(on.error());
  auto update = checked(version);
  if (!update) return std::unexpected(update.error());
  // A signature that cannot even be read stops the update before any byte is fetched.
  if (auto signature = parse_signature(update->signature); !signature) return std::unexpected(signature.error());
  // A second download of the same version waits here, then finds the archive already verified and
  // fetches nothing.
  std::lock_guard working(work_mutex_);
  std::error_code ec;
  fs::create_directories(settings_.download_dir, ec);
  if (ec) return std::unexpected("cannot create " + settings_.download_dir.string() + ": " + ec.message());
  auto file = settings_.download_dir / archive_file_name(*update);
  // An archive kept from an earlier run that already verifies (an install that was cancelled) is
  // not fetched again.
  auto verified = verified_archive(*update);
  if (!verified) {
    if (auto fetched = download_archive(update->url, file, settings_.user_agent); !fetched) return fetched;
    // A completed transfer says nothing about the content, so the signature decides.
    verified = verified_archive(*update);
  }
  if (!verified) {
    // A file that does not verify is never continued: the next attempt fetches it whole.
    fs::remove(file, ec);
    // The suffix must match tag_suffix in the transfer code, which keeps the server's tag there
    // for resuming.
    fs::remove(file.string() + ".tag", ec);
    return std::unexpected(verified.error());
  }
  std::lock_guard lock(mutex_);
  // Set only after the archive has verified; install refuses a version not recorded here.
  downloaded_version_ = version;
  return {};
}

std::expected<void, std::string> updater::install(const std::string& version) {
  if (auto on = enabled(); !on) return std::unexpected(on.error());
  auto update = checked(version);
  if (!update) return std::unexpected(update.error());
  {
    // The lock ends with this block. Waiting for work_mutex_ while holding it would deadlock with
    // a download, which needs mutex_ to record its result. The record lives in memory only, so
    // after a restart download must run again, though it can reuse a kept archive.
    std::lock_guard lock(mutex_);
    if (downloaded_version_ != version) return std::unexpected("version " + version + " has not been downloaded");
  }
  std::lock_guard working(work_mutex_);
  std::error_code ec;
  if (settings_.install_dir.empty() || !fs::exists(settings_.install_dir / release_marker, ec)) {
    return std::unexpected(std::string("this copy was not installed from a release archive and is not replaced"));
  }
  // Checked again: the file sat in a user-writable folder since it was downloaded.
  auto archive = verified_archive(*update);
  if (!archive) return std::unexpected(archive.error());
  auto paths = swap_paths_for(settings_.install_dir);
  if (!writable(paths.install.parent_path())) return privileged_install(*archive, paths.install);
  // Removes what an interrupted install left, so that old files do not mix with the new tree.
  fs::remove_all(paths.staging, ec);
  fs::create_directory(paths.staging, ec);
  if (ec)
    return std::unexpected(
        fmt::format("{}: cannot create {}: {}", install_failed, paths.staging.string(), ec.message()));
  // Has its own error code, so a failed clean-up does not hide the result of the install.
  auto cleanup = [&paths] {
    std::error_code ignored;
    fs::remove_all(paths.staging, ignored);
  };
  if (auto unpacked = extract_archive(*archive, paths.staging); !unpacked) {
    cleanup();
    return std::unexpected(unpacked.error());
  }
  // The tree is examined before the swap, while the installed copy is still untouched.
  auto tree = release_tree_in(paths.staging);
  if (!tree) {
    cleanup();
    return std::unexpected(tree.error());
  }
  auto swapped = swap_into_place(paths, *tree);
  cleanup();
  if (!swapped) return std::unexpected(fmt::format("{}: {}", install_failed, swapped.error()));
  // Let the desktop notice the change, as a fresh install would.
  fs::last_write_time(paths.install, fs::file_time_type::clock::now(), ec);
  // The new release is already in place, so failing to delete the archive does not fail the
  // install.
  fs::remove(*archive, ec);
  fs::remove(archive->string() + ".tag", ec);
  std::lock_guard lock(mutex_);
  downloaded_version_.reset();
  return {};
}

std::expected<fs::path, std::string> release_tree_in(const fs::path& unpacked) {
  std::vector<fs::path> top;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(unpacked, ec)) top.push_back(entry.path());
  // The size is tested before front(), which needs an element. symlink_status does not follow
  // links, so a link to a folder is refused, as is an archive with a second item beside its
  // folder.
  if (ec || top.size() != 1 || !fs::is_directory(fs::symlink_status(top.front()))) {
    return std::unexpected(std::string("the release archive must hold exactly one folder"));
  }
  auto executable = top.front() / app_executable;
  auto st = fs::symlink_status(executable, ec);
  // The marker is required as well: without it the installed copy would be refused by every later
  // install.
  if (!fs::is_regular_file(st) || (st.permissions() & fs::perms::owner_exec) == fs::perms::none ||
      !fs::is_regular_file(fs::symlink_status(top.front() / release_marker))) {
    return std::unexpected(std::string("the release archive holds no application"));
  }
  return top.front();
}

}  // namespace tavelo::updater
