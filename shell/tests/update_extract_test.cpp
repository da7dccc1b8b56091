// Release archives unpacked into an empty folder: a good tree keeps its modes and drops its
// owners; every entry that could reach outside the folder, or is not plain content, stops the
// whole extraction.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update_support.hpp"
#include "updater/archive_extract.hpp"

namespace tavelo::testing {
namespace {

namespace fs = std::filesystem;
using updater::extract_archive;

TEST(UpdateExtract, UnpacksATreeWithItsModesAndTheUsersOwnership) {
  scratch_dir dir;
  auto archive = dir.path() / "a.tar.gz";
  auto entries = release_entries("1.0.1");
  // The two link kinds name their targets differently: the symlink's "share" is relative to its
  // own folder `tavelo`, while the hard link gives the full path inside the archive.
  entries.push_back({"tavelo/lib", entry_kind::symlink, "share", 0777});
  entries.push_back({"tavelo/share/again.txt", entry_kind::hardlink, "tavelo/share/notes.txt", 0644});
  entries.push_back({"tavelo/setuid", entry_kind::file, "x", 04755});
  write_tar_gz(archive, entries);
  auto into = dir.path() / "out";
  fs::create_directory(into);
  auto done = extract_archive(archive, into);
  ASSERT_TRUE(done) << done.error();
  struct stat st {};
  ASSERT_EQ(::stat((into / "tavelo/tavelo").c_str(), &st), 0);
  // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison. With 0777 the entry
  // packed as 04755 would match 0755 below even if its setuid bit had survived.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, ::getuid());
  ASSERT_EQ(::stat((into / "tavelo/setuid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(read_file(into / "tavelo/share/again.txt"), "version 1.0.1");
  EXPECT_EQ(fs::read_symlink(into / "tavelo/lib"), "share");
}

// Each bad entry is appended to an otherwise good release, so the refusal is due to that entry
// alone. Link targets are judged by where they lead: "share/../../.." inside `tavelo` goes down to
// `tavelo/share`, back to `tavelo`, to the target folder, and then out of it.
TEST(UpdateExtract, RefusesEveryEntryThatLeavesTheTreeOrIsNoPlainContent) {
  struct hostile {
    const char* name;
    tar_entry entry;
  };
  const hostile cases[] = {
      {"absolute path", {"/tmp/tavelo-escape", entry_kind::file, "x"}},
      {"dot-dot path", {"tavelo/../../escape", entry_kind::file, "x"}},
      {"bare dot-dot", {"..", entry_kind::folder, ""}},
      {"symlink to an absolute path", {"tavelo/etc", entry_kind::symlink, "/etc"}},
      {"symlink climbing out", {"tavelo/up", entry_kind::symlink, "../../.."}},
      {"symlink climbing after a name", {"tavelo/sneaky", entry_kind::symlink, "share/../../.."}},
      {"hard link to an absolute path", {"tavelo/passwd", entry_kind::hardlink, "/etc/passwd"}},
      {"hard link climbing out", {"tavelo/passwd", entry_kind::hardlink, "../../etc/passwd"}},
      {"character device", {"tavelo/null", entry_kind::char_device, ""}},
      {"fifo", {"tavelo/pipe", entry_kind::fifo, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    auto archive = dir.path() / "a.tar.gz";
    auto entries = release_entries("1.0.1");
    entries.push_back(c.entry);
    write_tar_gz(archive, entries);
    // The target sits two levels down so that a climb of one or two levels lands in a folder the
    // checks below list.
    auto into = dir.path() / "deep" / "out";
    fs::create_directories(into);
    auto done = extract_archive(archive, into);
    EXPECT_FALSE(done);
    // Nothing was written beside the target folder.
    std::size_t outside = 0;
    // Adds one for each name other than the expected folder and archive; the next loop does the
    // same one level lower.
    for (const auto& entry : fs::directory_iterator(dir.path()))
      outside += entry.path().filename() != "deep" && entry.path().filename() != "a.tar.gz";
    for (const auto& entry : fs::directory_iterator(dir.path() / "deep")) outside += entry.path().filename() != "out";
    EXPECT_EQ(outside, 0u);
  }
  // The absolute path lies outside the scratch folder, so the listings above cannot catch it.
  EXPECT_FALSE(fs::exists("/tmp/tavelo-escape"));
}

TEST(UpdateExtract, StopsAtTheSizeAndEntryLimits) {
  scratch_dir dir;
  auto archive = dir.path() / "a.tar.gz";
  auto entries = release_entries("1.0.1");
  entries.push_back({"tavelo/big", entry_kind::file, std::string(100'000, 'z')});
  write_tar_gz(archive, entries);
  struct limit_case {
    updater::extract_limits limits;
    bool ok;
  };
  // The added file alone is 100,000 bytes, which fits within 200,000 but not 50,000. The last row
  // keeps the passing byte limit and lowers the entry count to 3, so only that limit can stop it.
  const limit_case cases[] = {{{200'000, 100}, true}, {{50'000, 100}, false}, {{200'000, 3}, false}};
  for (const auto& c : cases) {
    // Both limits go into the name because two rows share 200,000 bytes; each extraction thus
    // starts in an empty folder of its own.
    auto into =
        dir.path() / ("out" + std::to_string(c.limits.max_total_bytes) + "-" + std::to_string(c.limits.max_entries));
    fs::create_directory(into);
    EXPECT_EQ(static_cast<bool>(extract_archive(archive, into, c.limits)), c.ok);
  }
}

TEST(UpdateExtract, RefusesWhatIsNotAGzipTar) {
  scratch_dir dir;
  // The name has the right extension, so the refusal must come from the contents.
  write_file(dir.path() / "a.tar.gz", "not an archive at all");
  fs::create_directory(dir.path() / "out");
  EXPECT_FALSE(extract_archive(dir.path() / "a.tar.gz", dir.path() / "out"));
}

}  // namespace
}  // namespace tavelo::testing
