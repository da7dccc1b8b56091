#pragma once
// Replaces an install directory with a new tree so that at every instant the install path holds
// one complete tree, the old or the new: the new tree is made complete beside it, then the two
// names are exchanged in one atomic rename (renameat2 RENAME_EXCHANGE), and the old tree is
// removed afterwards. Whatever sits under the incoming name is therefore never the tree to keep:
// before the exchange it is a new tree not yet in place (recovery rolls back), after it the old
// tree (recovery finishes the update).
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavelo::updater {

// The working names beside an install directory `dir`: ".NAME.update-staging" (an archive being
// unpacked), ".NAME.update-new" (a complete new tree, then the old one after the exchange) and
// ".NAME.update-trash" (a tree being removed).
struct swap_paths {
  std::filesystem::path install;
  std::filesystem::path staging;
  std::filesystem::path incoming;
  std::filesystem::path trash;
};
swap_paths swap_paths_for(const std::filesystem::path& install_dir);

// Called before each step with its name; tests stop the process there to check recovery.
using step_hook = std::function<void(std::string_view step)>;

// Moves `new_tree` (a complete tree on the same file system, e.g. unpacked under `staging`) into
// place. On failure before the exchange the install directory is untouched and the incoming tree
// removed.
std::expected<void, std::string> swap_into_place(const swap_paths& paths, const std::filesystem::path& new_tree,
                                                 const step_hook& hook = {});

// Finishes or rolls back whatever an interrupted update left beside the install directory: an
// exchange that happened is finished (the old tree removed), one that did not is rolled back (the
// new tree removed). Run at start-up, before an update starts.
std::expected<void, std::string> recover_interrupted_swap(const swap_paths& paths);

}  // namespace tavelo::updater
