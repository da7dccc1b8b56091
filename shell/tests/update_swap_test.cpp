// The swap of the install directory: killed at each step (SIGKILL, as a crash or power cut would
// stop it), the start-up recovery leaves one complete tree, the old or the new, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "update_support.hpp"
#include "updater/archive_extract.hpp"
#include "updater/install_swap.hpp"

namespace tavelo::testing {
namespace {

namespace fs = std::filesystem;
using namespace updater;

// The version of a complete tree, or "incomplete".
std::string tree_version(const fs::path& tree) {
  // A missing marker reads as empty, and this check must come before pop_back, which is undefined
  // on an empty string.
  auto version = read_file(tree / "tavelo-release");
  if (version.empty()) return "incomplete";
  // Removes the line break that release_entries puts after the version, so the same text can be
  // used to rebuild the other two files' content.
  version.pop_back();
  if (read_file(tree / "tavelo") != "#!/bin/sh\necho " + version + "\n") return "incomplete";
  if (read_file(tree / "share/notes.txt") != "version " + version) return "incomplete";
  return version;
}

// The archive stays in the work folder, outside the folder whose names the tests compare. It has a
// top folder "tavelo", so the tree ends up in into/tavelo. The return type is void because
// ASSERT_TRUE returns without a value.
void unpack_release(const fs::path& work, const std::string& version, const fs::path& into) {
  auto archive = work / ("r-" + version + ".tar.gz");
  write_tar_gz(archive, release_entries(version));
  fs::create_directories(into);
  ASSERT_TRUE(extract_archive(archive, into));
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before they are compared.
  std::ranges::sort(names);
  return names;
}

TEST(UpdateSwap, PutsTheNewTreeInPlaceAndTidiesUp) {
  scratch_dir dir;
  auto parent = dir.path() / "opt";
  unpack_release(dir.path(), "1.0.0", parent);
  auto paths = swap_paths_for(parent / "tavelo");
  unpack_release(dir.path(), "1.0.1", paths.staging);
  std::vector<std::string> steps;
  // The callback copies each name into a string, since a string_view does not own its text.
  auto swapped = swap_into_place(paths, paths.staging / "tavelo", [&](std::string_view s) { steps.emplace_back(s); });
  ASSERT_TRUE(swapped) << swapped.error();
  // Staging is removed by the test, not by the swap, so the listing below shows whether the swap
  // itself left anything beside the install.
  fs::remove_all(paths.staging);
  EXPECT_EQ(tree_version(paths.install), "1.0.1");
  EXPECT_EQ(names_in(parent), std::vector<std::string>{"tavelo"});
  // The order matters: the new tree is synced and moved beside the old one before the exchange,
  // and the old tree is discarded only after it.
  EXPECT_EQ(steps, (std::vector<std::string>{"sync-new-tree", "move-new-beside", "exchange", "discard-old", "done"}));
}

TEST(UpdateSwap, AKillAtAnyStepLeavesACompleteOldOrNewTreeAfterRecovery) {
  struct kill_case {
    std::string step;
    std::string after_recovery;
  };
  // A step's name is reported before the step is carried out. A kill at "exchange" therefore still
  // gives 1.0.0, and "discard-old" is the first point at which the new tree is in place.
  const kill_case cases[] = {{"sync-new-tree", "1.0.0"},
                             {"move-new-beside", "1.0.0"},
                             {"exchange", "1.0.0"},
                             {"discard-old", "1.0.1"},
                             {"done", "1.0.1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    scratch_dir dir;
    auto parent = dir.path() / "opt";
    unpack_release(dir.path(), "1.0.0", parent);
    auto paths = swap_paths_for(parent / "tavelo");
    unpack_release(dir.path(), "1.0.1", paths.staging);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The swap runs in a child so that the kill ends only that process. If the step is never
    // reached, the child leaves through _exit, which skips destructors; otherwise its copy of dir
    // would delete the folder the parent is about to inspect.
    if (child == 0) {
      (void)swap_into_place(paths, paths.staging / "tavelo", [&](std::string_view step) {
        if (step == c.step) ::kill(::getpid(), SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Shows that the step was really reached: a child that ran to its end exits with 0 and fails
    // here. The wait before it also ensures nothing is still moving files when recovery starts.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Whatever the kill left, the install path holds one complete tree at this instant.
    EXPECT_NE(tree_version(paths.install), "incomplete");
    // Runs in the parent, which knows only the paths, so recovery has to work from what it finds
    // on disk.
    auto recovered = recover_interrupted_swap(paths);
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_EQ(tree_version(paths.install), c.after_recovery);
    EXPECT_EQ(names_in(parent), std::vector<std::string>{"tavelo"});
  }
}

TEST(UpdateSwap, RecoveryRemovesAnUnfinishedUnpackingAndAnOldTreeBeingRemoved) {
  scratch_dir dir;
  auto parent = dir.path() / "opt";
  unpack_release(dir.path(), "1.0.0", parent);
  auto paths = swap_paths_for(parent / "tavelo");
  unpack_release(dir.path(), "1.0.1", paths.staging);
  // Makes the staged 1.0.1 tree incomplete, as if unpacking had stopped halfway.
  fs::remove(paths.staging / "tavelo/share/notes.txt");
  // This tree is complete, yet it must be removed and not restored, because the install path
  // already holds 1.0.0.
  unpack_release(dir.path(), "0.9.0", paths.trash);
  ASSERT_TRUE(recover_interrupted_swap(paths));
  EXPECT_EQ(tree_version(paths.install), "1.0.0");
  EXPECT_EQ(names_in(parent), std::vector<std::string>{"tavelo"});
}

TEST(UpdateSwap, AFailedExchangeLeavesTheInstallAsItWas) {
  scratch_dir dir;
  auto parent = dir.path() / "opt";
  unpack_release(dir.path(), "1.0.0", parent);
  // The install path missing: the exchange cannot happen, and nothing else may change.
  auto paths = swap_paths_for(parent / "absent");
  unpack_release(dir.path(), "1.0.1", paths.staging);
  // The callback is optional and is left out here.
  EXPECT_FALSE(swap_into_place(paths, paths.staging / "tavelo"));
  fs::remove_all(paths.staging);
  // Had the new tree been left beside the missing install path, its name would show up in this
  // list.
  EXPECT_EQ(names_in(parent), std::vector<std::string>{"tavelo"});
  EXPECT_EQ(tree_version(parent / "tavelo"), "1.0.0");
}

}  // namespace
}  // namespace tavelo::testing
