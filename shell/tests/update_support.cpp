/*
 * Builds the inputs of the updater tests on disk and hands them over as paths or base64 text. A
 * test makes a scratch_dir first, packs a list of entries into it with write_tar_gz, and then lets
 * the minisign program create keys and sign that archive. Both minisign helpers go through
 * run_program, read back the file the program wrote and wrap it in base64. Setup steps that check
 * for failure throw std::runtime_error, so a test does not go on with a missing key or signature.
 */
#include "update_support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// POSIX leaves it to the program to declare this; run_program passes it on so the child gets the
// same environment.
extern char** environ;

namespace tavelo::testing {

namespace fs = std::filesystem;

// The process id and a random number keep test processes that run at the same time out of each
// other's folders.
scratch_dir::scratch_dir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("tavelo-update-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(path_);
}

// The error_code overload is used because an exception leaving a destructor would end the program;
// a folder that cannot be removed is left behind.
scratch_dir::~scratch_dir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Entries are written exactly in the given order and with the given paths and link targets, with
// no check, which lets a test pack an archive that an extractor has to refuse.
void write_tar_gz(const fs::path& path, const std::vector<tar_entry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) throw std::runtime_error("cannot write archive");
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    // Sets the permission bits only; the file type is added in the switch below.
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
    archive_entry_set_uid(entry, 4242);
    archive_entry_set_gid(entry, 4242);
    switch (e.kind) {
      case entry_kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size has to be known before the header is written, since a tar header comes ahead of
        // its data.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case entry_kind::folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case entry_kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case entry_kind::hardlink:
        // A hard link is a regular entry that names its target and has no data of its own, so
        // content goes into the link field and no size is set.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case entry_kind::char_device:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case entry_kind::fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(a, entry);
    // Only plain files have a body. For links content was already used as the target and must not
    // be written again as data.
    if (e.kind == entry_kind::file && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// Each of the three files carries the version, so a tree mixed from two releases can be
// recognised. For "1.0.1" the marker is "1.0.1" with a line break, while the notes are "version
// 1.0.1" without one. Folders come before what they contain.
std::vector<tar_entry> release_entries(const std::string& version) {
  return {{"tavelo", entry_kind::folder, "", 0755},
          {"tavelo/tavelo", entry_kind::file, "#!/bin/sh\necho " + version + "\n", 0755},
          {"tavelo/tavelo-release", entry_kind::file, version + "\n", 0644},
          {"tavelo/share", entry_kind::folder, "", 0755},
          {"tavelo/share/notes.txt", entry_kind::file, "version " + version, 0644}};
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that is missing or cannot be opened gives an empty string and no error; tree_version in
// the swap tests relies on this.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes three bytes at a time as one 24-bit number and cuts it into four 6-bit indexes. For "hi"
// the indexes are 26, 6 and 36, and the absent third byte becomes "=", giving "aGk=".
std::string base64(const std::string& bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Without the cast a byte of 0x80 or more could be negative and would set bits above its own
    // place.
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

// The first element must be a path, because posix_spawn does not search PATH. The answer is -1
// when the program did not start or was ended by a signal.
int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the child's start; the list must end with a null
  // pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A program that asks for input meets end of file at once instead of hanging the test. Error
  // output is left alone, so its messages still show.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

minisign_keys make_minisign_keys(const fs::path& dir, const std::string& name) {
  minisign_keys keys{dir / (name + ".pub"), dir / (name + ".key"), ""};
  // -W makes a secret key without a password, so neither this call nor a later signing has to ask
  // for one; -f allows existing key files to be replaced.
  if (run_program({TAVELO_MINISIGN, "-G", "-W", "-f", "-p", keys.public_file, "-s", keys.secret_file}) != 0) {
    throw std::runtime_error("minisign -G failed");
  }
  keys.configured = base64(read_file(keys.public_file));
  return keys;
}

std::string minisign_sign(const minisign_keys& keys, const fs::path& file, bool legacy,
                          const std::string& trusted_comment) {
  // The signature file lies beside the signed file and its name does not depend on the key, so a
  // second signing replaces it. Its text is therefore read before returning.
  auto signature = file.string() + ".minisig";
  std::vector<std::string> argv = {TAVELO_MINISIGN, "-S", "-s",           keys.secret_file, "-m", file, "-x",
                                   signature,       "-t", trusted_comment};
  // Position 2 is just behind -S, ahead of the options that take a value, so no option is parted
  // from its argument.
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  if (run_program(argv) != 0) throw std::runtime_error("minisign -S failed");
  return base64(read_file(signature));
}

}  // namespace tavelo::testing
