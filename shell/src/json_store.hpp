#pragma once
// Key-value stores the interface keeps between runs: one JSON object per file in the application's
// per-user data directory. A file is replaced whole and atomically (temporary file, fsync, rename,
// fsync of the folder), so a crash leaves the old contents or the new ones, never half a file. A
// file that cannot be read as a JSON object is reported, never silently replaced by an empty store.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelo {

// A store name is one plain file name; longer names are no store anyone meant to make.
inline constexpr std::size_t max_store_name_length = 128;
// A store is read and parsed whole in memory on the main thread: settings, not data sets.
inline constexpr std::uintmax_t max_store_file_bytes = 16 * 1024 * 1024;

// Empty when `name` may name a store file, else why not. Names are plain file names made of
// letters, digits, '.', '_' and '-', never starting with '.': nothing reaches outside the folder,
// and the shell's temporary files (leading '.') cannot be named.
std::expected<void, std::string> check_store_name(std::string_view name);

struct store_options {
  // Write every change at once; without it, changes reach the disk only on save.
  bool auto_save = true;
  // What a store holds before anything was saved, and after reset.
  nlohmann::json defaults = nlohmann::json::object();
};

class json_store {
 public:
  // Reads the file if it exists; a missing file is a store holding the defaults.
  static std::expected<json_store, std::string> open(std::filesystem::path file, store_options options);

  const std::filesystem::path& file() const { return file_; }
  const nlohmann::json& contents() const { return contents_; }

  // Each change is written at once under auto-save; when that write fails the store keeps its
  // earlier contents and the failure is the answer, so memory never claims what the disk lacks.
  std::expected<void, std::string> set(const std::string& key, nlohmann::json value);
  std::expected<bool, std::string> erase(const std::string& key);
  std::expected<void, std::string> clear();
  std::expected<void, std::string> reset();
  // Reads the file again, dropping unsaved changes; a bad file leaves the contents as they were.
  std::expected<void, std::string> reload();
  std::expected<void, std::string> save() const;

 private:
  json_store(std::filesystem::path file, store_options options, nlohmann::json contents)
      : file_(std::move(file)), options_(std::move(options)), contents_(std::move(contents)) {}
  std::expected<void, std::string> change(nlohmann::json next);

  std::filesystem::path file_;
  store_options options_;
  nlohmann::json contents_;
};

// The stores this run has loaded, by name, all in one folder. Used on the main thread only.
class json_stores {
 public:
  explicit json_stores(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Loading a store already loaded keeps it (and its unsaved changes) as it is.
  std::expected<void, std::string> load(std::string_view name, store_options options);
  bool loaded(std::string_view name) const { return stores_.contains(name); }
  // The loaded store, or an error that says how to get it.
  std::expected<json_store*, std::string> find(std::string_view name);

 private:
  std::filesystem::path folder_;
  std::map<std::string, json_store, std::less<>> stores_;
};

// Writes `data` to `file` atomically: a temporary file in the same folder that is flushed to disk
// and renamed over `file`, then the folder is flushed so the rename itself survives a crash.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& file, std::string_view data);

}  // namespace tavelo
