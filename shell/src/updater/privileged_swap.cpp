/*
 * Unpacks the archive into a folder beside it, finds the release tree there and has pkexec run the
 * swap script on it. The calling process waits for the script and removes the unpacked folder on
 * success and failure alike.
 */
#include "updater/privileged_swap.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/core.h>

#include "updater/archive_extract.hpp"
#include "updater/updater.hpp"

extern char** environ;

namespace tavelo::updater {
namespace {

namespace fs = std::filesystem;

constexpr const char* pkexec_path = "/usr/bin/pkexec";
constexpr const char* shell_path = "/bin/sh";
// $1: the unpacked tree, $2: the install directory. The old tree is moved aside before the new
// one takes its name and is put back if that fails.
constexpr const char* swap_script = R"(set -eu
new=$1; dest=$2
parent=$(dirname -- "$dest"); name=$(basename -- "$dest")
incoming="$parent/.$name.update-new"; trash="$parent/.$name.update-trash"
rm -rf -- "$incoming" "$trash"
cp -R -- "$new" "$incoming"
chown -R 0:0 -- "$incoming"
sync
mv -T -- "$dest" "$trash"
if ! mv -T -- "$incoming" "$dest"; then mv -T -- "$trash" "$dest"; exit 1; fi
rm -rf -- "$trash"
touch -- "$dest"
)";

}  // namespace

std::expected<void, std::string> privileged_install(const fs::path& archive, const fs::path& install_dir) {
  std::error_code ec;
  auto unpacked = archive.parent_path() / ("unpacked-" + std::to_string(::getpid()));
  // A process id can come round again, so leftovers under the same name are cleared first.
  fs::remove_all(unpacked, ec);
  fs::create_directories(unpacked, ec);
  auto cleanup = [&unpacked] {
    std::error_code ignored;
    fs::remove_all(unpacked, ignored);
  };
  if (auto done = extract_archive(archive, unpacked); !done) {
    cleanup();
    return std::unexpected(done.error());
  }
  auto tree = release_tree_in(unpacked);
  if (!tree) {
    cleanup();
    return std::unexpected(tree.error());
  }
  // argv holds pointers into these strings, so they must live until the spawn.
  std::string tree_text = tree->string();
  std::string dest_text = install_dir.string();
  // With `sh -c`, the word after the script becomes $0, so the two paths arrive as $1 and $2.
  const char* argv[] = {pkexec_path,       shell_path,        "-c",   swap_script, "tavelo-update",
                        tree_text.c_str(), dest_text.c_str(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, pkexec_path, nullptr, nullptr, const_cast<char* const*>(argv), environ);
  int status = 0;
  // waitpid runs only if the spawn worked, and death by a signal counts as failure.
  bool ok = spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // Must follow the wait, because the script copies from this folder.
  cleanup();
  if (!ok) return std::unexpected(std::string(install_failed));
  return {};
}

}  // namespace tavelo::updater
