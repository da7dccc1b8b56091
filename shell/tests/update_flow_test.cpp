// The whole update chain against the real backend: releases published into its releases folder
// (archives signed by the real minisign), the updater's check, download with resume, signature
// check and install into a temporary install folder, and every refusal leaving that folder as it
// was.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "http_client.hpp"
#include "server_process.hpp"
#include "update_support.hpp"
#include "updater/installation_id.hpp"
#include "updater/updater.hpp"

namespace tavelo::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view update_path = "/api/desktop/updates/{{target}}/{{arch}}/{{current_version}}";

std::string tree_version(const fs::path& tree) {
  auto version = read_file(tree / "tavelo-release");
  if (version.empty()) return "none";
  version.pop_back();
  if (read_file(tree / "tavelo") != "#!/bin/sh\necho " + version + "\n") return "incomplete";
  return version;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = make_minisign_keys(dir_.path(), "release");
    other_ = make_minisign_keys(dir_.path(), "other");
    releases_ = dir_.path() / "releases";
    fs::create_directories(releases_);
    install_parent_ = dir_.path() / "opt";
    write_tar_gz(dir_.path() / "old.tar.gz", release_entries("1.0.0"));
    fs::create_directories(install_parent_);
    ASSERT_EQ(run_program({"/bin/tar", "-xzf", (dir_.path() / "old.tar.gz").string(), "-C", install_parent_.string()}),
              0);
    server_ = std::make_unique<server_process>(server_options{.extra_args = {"--releases-dir", releases_.string()}});
  }

  // Publishes a release whose archive holds `version`, signed as told.
  fs::path publish(const std::string& version, const minisign_keys& keys, bool legacy = false) {
    auto archive = releases_ / ("tavelo-" + version + "-linux-x86_64.tar.gz");
    write_tar_gz(archive, release_entries(version));
    minisign_sign(keys, archive, legacy);
    return archive;
  }

  updater::updater make_updater(std::string pubkey, fs::path installation_file = {}) {
    updater::updater_settings settings;
    settings.installation_file = std::move(installation_file);
    settings.endpoints = {server_->url(std::string(update_path))};
    settings.pubkey = std::move(pubkey);
    settings.build = {"linux", "x86_64", "1.0.0", "tar"};
    settings.install_dir = install_parent_ / "tavelo";
    settings.download_dir = dir_.path() / "cache";
    settings.user_agent = "tavelo-updater/1.0.0";
    return updater::updater(settings);
  }

  // Check, download, install: the first failure's text, or empty when all went through.
  std::string update_to(updater::updater& u, const std::string& version) {
    auto found = u.check();
    if (!found) return found.error();
    if (!*found) return "no update";
    if ((*found)->version.text != version) return "offered " + (*found)->version.text;
    if (auto done = u.download(version); !done) return done.error();
    if (auto done = u.install(version); !done) return done.error();
    return "";
  }

  scratch_dir dir_;
  minisign_keys keys_;
  minisign_keys other_;
  fs::path releases_;
  fs::path install_parent_;
  std::unique_ptr<server_process> server_;
};

TEST_F(UpdateFlow, InstallsASignedReleaseInPlace) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    std::string version = legacy ? "1.0.2" : "1.0.1";
    publish(version, keys_, legacy);
    auto u = make_updater(keys_.configured);
    EXPECT_EQ(update_to(u, version), "");
    EXPECT_EQ(tree_version(install_parent_ / "tavelo"), version);
    EXPECT_EQ(names_in(install_parent_), std::vector<std::string>{"tavelo"});
  }
}

TEST_F(UpdateFlow, RefusesWhatDoesNotVerifyAndChangesNothing) {
  struct refusal {
    const char* name;
    std::function<void(const fs::path&)> spoil;  // given the published archive
    std::string error;
  };
  const refusal cases[] = {
      {"tampered archive",
       [](const fs::path& archive) {
         auto bytes = read_file(archive);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
         write_file(archive, bytes);
       },
       "the archive's signature does not verify"},
      {"signed with another key", [this](const fs::path& archive) { minisign_sign(other_, archive); },
       "the signature was made with another key than the configured one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto archive = publish("1.0.1", keys_);
    c.spoil(archive);
    auto u = make_updater(keys_.configured);
    EXPECT_EQ(update_to(u, "1.0.1"), c.error);
    EXPECT_EQ(tree_version(install_parent_ / "tavelo"), "1.0.0");
    EXPECT_EQ(names_in(install_parent_), std::vector<std::string>{"tavelo"});
    // Nothing that failed is kept to be continued.
    EXPECT_FALSE(fs::exists(dir_.path() / "cache/tavelo-1.0.1.tar.gz"));
  }
}

TEST_F(UpdateFlow, AnInterruptedDownloadContinuesWhereItStopped) {
  auto archive = publish("1.0.1", keys_);
  auto bytes = read_file(archive);
  http_client http;
  auto tag = http.get(server_->url("/api/desktop/releases/tavelo-1.0.1-linux-x86_64.tar.gz")).headers["etag"];
  ASSERT_FALSE(tag.empty());
  auto partial = dir_.path() / "cache/tavelo-1.0.1.tar.gz";
  fs::create_directories(partial.parent_path());
  auto u = make_updater(keys_.configured);
  ASSERT_TRUE(u.check());

  // Half the archive from an earlier attempt, with the server's tag: only the rest is fetched,
  // so a first half that is not the archive's shows in the signature check.
  write_file(partial, std::string(bytes.size() / 2, 'x'));
  write_file(partial.string() + ".tag", tag + "\n");
  auto first = u.download("1.0.1");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "the archive's signature does not verify");
  // That failed file is gone, so the next attempt fetches it whole.
  EXPECT_TRUE(u.download("1.0.1"));

  // The real first half with the right tag: continued into the whole archive.
  write_file(partial, bytes.substr(0, bytes.size() / 2));
  write_file(partial.string() + ".tag", tag + "\n");
  auto resumed = u.download("1.0.1");
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(read_file(partial), bytes);

  // A partial file of an archive since replaced (another tag): fetched whole instead.
  write_file(partial, std::string(bytes.size() / 2, 'y'));
  write_file(partial.string() + ".tag", "\"an-older-archive\"\n");
  auto whole = u.download("1.0.1");
  ASSERT_TRUE(whole) << whole.error();
  auto installed = u.install("1.0.1");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(tree_version(install_parent_ / "tavelo"), "1.0.1");
}

TEST_F(UpdateFlow, RefusesWhenSwitchedOffOrNotInstalledFromARelease) {
  publish("1.0.1", keys_);
  auto off = make_updater("");
  auto checked = off.check();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "updates are switched off in this build (no public key)");

  fs::remove(install_parent_ / "tavelo/tavelo-release");
  auto u = make_updater(keys_.configured);
  EXPECT_EQ(update_to(u, "1.0.1"), "this copy was not installed from a release archive and is not replaced");
  EXPECT_EQ(read_file(install_parent_ / "tavelo/tavelo"), "#!/bin/sh\necho 1.0.0\n");
}

// A user who may not write the install's folder (a system-wide install) is asked through pkexec;
// with no one there to approve (no polkit agent), the install is refused and nothing changes.
TEST_F(UpdateFlow, AnInstallTheUserCannotWriteAsksPkexecAndARefusalChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a user without write access";
  constexpr uid_t unprivileged = 65534;  // nobody
  publish("1.0.1", keys_);
  auto cache = dir_.path() / "cache";
  fs::create_directories(cache);
  auto u = make_updater(keys_.configured);
  auto found = u.check();
  ASSERT_TRUE(found && *found);
  ASSERT_TRUE(u.download("1.0.1"));
  // The user reaches the folders and owns the download cache; the install stays root's.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(::chown(cache.c_str(), unprivileged, unprivileged), 0);
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    ASSERT_EQ(::chown(entry.path().c_str(), unprivileged, unprivileged), 0);
  }

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string answer = "could not drop privileges";
    if (::setgroups(0, nullptr) == 0 && ::setresgid(unprivileged, unprivileged, unprivileged) == 0 &&
        ::setresuid(unprivileged, unprivileged, unprivileged) == 0) {
      auto installed = u.install("1.0.1");
      answer = installed ? "installed" : installed.error();
    }
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(answer, "Failed to move the new app into place");
  EXPECT_EQ(tree_version(install_parent_ / "tavelo"), "1.0.0");
  EXPECT_EQ(names_in(install_parent_), std::vector<std::string>{"tavelo"});
  // The unpacked copy made for the prompt is gone; the verified download stays for another try.
  for (const auto& entry : fs::directory_iterator(cache)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("unpacked-")) << entry.path();
  }
}

TEST_F(UpdateFlow, OffersNothingWhenTheNewestReleaseIsNotNewer) {
  publish("1.0.0", keys_);
  publish("0.9.0", keys_);
  auto u = make_updater(keys_.configured);
  EXPECT_EQ(update_to(u, "1.0.0"), "no update");
  auto install = u.install("1.0.0");
  ASSERT_FALSE(install);
  EXPECT_EQ(install.error(), "no update to version 1.0.0 has been found by a check");
}

// A staged release: each installation keeps its id between runs and so its answer; some of them
// are in the share the release reaches, and a check without an id is not.
TEST_F(UpdateFlow, AStagedReleaseReachesTheInstallationsItsShareHolds) {
  publish("1.0.1", keys_);
  write_file(releases_ / "tavelo-1.0.1.json", R"({"rollout_percent":50})");
  auto offered = [&](updater::updater& u) {
    auto found = u.check();
    EXPECT_TRUE(found) << (found ? "" : found.error());
    return found && *found;
  };
  auto anonymous = make_updater(keys_.configured);
  EXPECT_FALSE(offered(anonymous));
  int reached = 0;
  constexpr int installations = 24;
  for (int i = 0; i < installations; ++i) {
    auto file = dir_.path() / ("data-" + std::to_string(i)) / ".updater.json";
    auto first = make_updater(keys_.configured, file);
    bool now = offered(first);
    auto kept = updater::installation_id(file);
    EXPECT_EQ(kept.size(), 32u);
    auto next_run = make_updater(keys_.configured, file);
    EXPECT_EQ(offered(next_run), now) << "installation " << kept;
    EXPECT_EQ(updater::installation_id(file), kept);
    reached += now ? 1 : 0;
  }
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, installations);

  // An id file that cannot be read is left alone, and the check goes without an id.
  auto corrupt = dir_.path() / "corrupt" / ".updater.json";
  fs::create_directories(corrupt.parent_path());
  write_file(corrupt, "{not json");
  EXPECT_EQ(updater::installation_id(corrupt), "");
  EXPECT_EQ(read_file(corrupt), "{not json");
  auto with_corrupt = make_updater(keys_.configured, corrupt);
  EXPECT_FALSE(offered(with_corrupt));
}

}  // namespace
}  // namespace tavelo::testing
