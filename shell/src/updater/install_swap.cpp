#include "updater/install_swap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavelo::updater {
namespace {

namespace fs = std::filesystem;

std::string errno_text() { return std::strerror(errno); }

// Makes a rename or a new file in `dir` durable.
void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Every file's data reaches the disk before the tree is put in place, so that a power cut after
// the exchange cannot leave a tree of empty files at the install path.
void sync_tree(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) sync_dir(it->path());
  }
  sync_dir(root);
}

void remove_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// The old tree goes under the trash name first, so that a removal cut short leaves nothing that
// could be mistaken for a tree to put in place.
void discard(const fs::path& tree, const fs::path& trash) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(tree, ec))) return;
  remove_tree(trash);
  fs::rename(tree, trash, ec);
  sync_dir(trash.parent_path());
  remove_tree(ec ? tree : trash);
}

void step(const step_hook& hook, std::string_view name) {
  if (hook) hook(name);
}

}  // namespace

swap_paths swap_paths_for(const fs::path& install_dir) {
  auto dir = install_dir.lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();
  auto parent = dir.parent_path();
  auto name = "." + dir.filename().string() + ".update-";
  return {dir, parent / (name + "staging"), parent / (name + "new"), parent / (name + "trash")};
}

std::expected<void, std::string> swap_into_place(const swap_paths& paths, const fs::path& new_tree,
                                                 const step_hook& hook) {
  std::error_code ec;
  step(hook, "sync-new-tree");
  sync_tree(new_tree);
  step(hook, "move-new-beside");
  remove_tree(paths.incoming);
  fs::rename(new_tree, paths.incoming, ec);
  if (ec) return std::unexpected("cannot move the new tree beside the install directory: " + ec.message());
  sync_dir(paths.incoming.parent_path());
  step(hook, "exchange");
  if (::renameat2(AT_FDCWD, paths.incoming.c_str(), AT_FDCWD, paths.install.c_str(), RENAME_EXCHANGE) != 0) {
    std::string why = errno_text();
    remove_tree(paths.incoming);
    return std::unexpected("cannot exchange the install directory with the new tree: " + why);
  }
  sync_dir(paths.install.parent_path());
  // From here the new tree is in place; what follows only tidies up, and recovery finishes it.
  step(hook, "discard-old");
  discard(paths.incoming, paths.trash);
  step(hook, "done");
  return {};
}

std::expected<void, std::string> recover_interrupted_swap(const swap_paths& paths) {
  std::error_code ec;
  remove_tree(paths.staging);
  remove_tree(paths.trash);
  discard(paths.incoming, paths.trash);
  sync_dir(paths.install.parent_path());
  if (!fs::is_directory(paths.install, ec)) {
    return std::unexpected("the install directory " + paths.install.string() + " is missing");
  }
  return {};
}

}  // namespace tavelo::updater
