#pragma once
// What the updater tests share: scratch folders, release archives written with libarchive
// (including hostile ones), and keys and signatures made by the real minisign.
#include <filesystem>
#include <string>
#include <vector>

namespace tavelo::testing {

class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

enum class entry_kind { file, folder, symlink, hardlink, char_device, fifo };

struct tar_entry {
  std::string path;
  entry_kind kind = entry_kind::file;
  std::string content;  // file data, or a link's target
  int mode = 0644;
};

void write_tar_gz(const std::filesystem::path& archive, const std::vector<tar_entry>& entries);
// A release tree as scripts/package.sh packs it: folder "tavelo" with the executable and marker.
std::vector<tar_entry> release_entries(const std::string& version);

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);
std::string base64(const std::string& bytes);

// Runs a program and answers its exit status.
int run_program(const std::vector<std::string>& argv);

struct minisign_keys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string configured;  // base64 of the public-key file, as the build setting holds it
};
minisign_keys make_minisign_keys(const std::filesystem::path& dir, const std::string& name);

// The manifest's `signature` for a file: base64 of the .minisig text minisign wrote.
std::string minisign_sign(const minisign_keys& keys, const std::filesystem::path& file, bool legacy = false,
                          const std::string& trusted_comment = "release");

}  // namespace tavelo::testing
