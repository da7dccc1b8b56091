/*
 * Keeps named JSON objects in memory, each backed by one file in a folder. A name is checked
 * before it becomes a path, and a store must be loaded before it can be found. Changes are made on
 * a copy, written out first when auto-save is on, and only then put in place of the old contents.
 * File writes go through a temporary file and a rename, so a reader sees either the old text or
 * the new one, not a half-written mix.
 */
#include "json_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/core.h>

namespace tavelo {
namespace {

// Earlier versions kept the session tokens in the clear under this name in the same folder; the
// token store reads and removes it, and no page may read or plant one.
constexpr std::array reserved_store_names{std::string_view("auth.json")};
// Appended to ".NAME." to make the temporary file's name unique (mkstemp's pattern).
constexpr std::string_view temporary_suffix = "XXXXXX";

bool allowed_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::string system_error_text(int error) { return std::strerror(error); }

// Closes a descriptor on every path out.
struct fd_guard {
  // -1 means nothing is held, and the destructor then does nothing.
  int fd = -1;
  ~fd_guard() {
    if (fd >= 0) ::close(fd);
  }
};

// write() may take fewer bytes than asked: if 10 are given and 4 accepted, the view shrinks to the
// remaining 6 and the loop goes on.
std::expected<void, std::string> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    auto written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The file's object, an empty optional when there is no file yet, or why it cannot be used.
std::expected<std::optional<nlohmann::json>, std::string> read_store_file(const std::filesystem::path& file) {
  std::error_code error;
  auto status = std::filesystem::status(file, error);
  // Tested before `error`, because status() may set an error code for a missing file too, and here
  // a missing file is a normal result.
  if (status.type() == std::filesystem::file_type::not_found) return std::optional<nlohmann::json>{};
  if (error) return std::unexpected(fmt::format("cannot read the store file {}: {}", file.string(), error.message()));
  // Folders, pipes and devices stop here, before anything tries to open or read them.
  if (status.type() != std::filesystem::file_type::regular) {
    return std::unexpected(fmt::format("the store file {} is not a regular file", file.string()));
  }
  auto size = std::filesystem::file_size(file, error);
  if (error) return std::unexpected(fmt::format("cannot read the store file {}: {}", file.string(), error.message()));
  // The size is checked before reading so that an oversized file is not pulled into memory.
  if (size > max_store_file_bytes) {
    return std::unexpected(
        fmt::format("the store file {} is larger than {} bytes", file.string(), max_store_file_bytes));
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return std::unexpected(fmt::format("cannot read the store file {}", file.string()));
  auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  // An empty file also ends up here, since empty text is not valid JSON; it is not treated like a
  // missing file.
  if (parsed.is_discarded()) {
    return std::unexpected(fmt::format("the store file {} is not valid JSON; it was left as it is", file.string()));
  }
  if (!parsed.is_object()) {
    return std::unexpected(
        fmt::format("the store file {} does not hold a JSON object (it holds {}); it was left as it is", file.string(),
                    parsed.type_name()));
  }
  return std::optional<nlohmann::json>(std::move(parsed));
}

}  // namespace

std::expected<void, std::string> check_store_name(std::string_view name) {
  if (name.empty()) return std::unexpected(std::string("a store name must not be empty"));
  if (name.size() > max_store_name_length) {
    return std::unexpected(fmt::format("a store name must be at most {} characters", max_store_name_length));
  }
  // Rules out "." and "..", and keeps store names apart from the temporary files, whose names
  // begin with a dot.
  if (name.front() == '.') return std::unexpected(fmt::format("the store name `{}` must not start with '.'", name));
  for (char c : name) {
    if (!allowed_name_char(c)) {
      return std::unexpected(
          fmt::format("the store name `{}` may hold only letters, digits, '.', '_' and '-' (no folders)", name));
    }
  }
  for (auto reserved : reserved_store_names) {
    if (name == reserved) return std::unexpected(fmt::format("the store name `{}` is reserved", name));
  }
  return {};
}

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& file, std::string_view data) {
  auto folder = file.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(fmt::format("cannot create the folder {}: {}", folder.string(), error.message()));

  // The temporary file sits in the target's own folder because rename() cannot cross file systems.
  // For settings.json the pattern is ".settings.json.XXXXXX"; mkstemp overwrites the X's in place,
  // so `pattern` then holds the real name that the unlink and rename below need.
  auto pattern = (folder / ("." + file.filename().string() + "." + std::string(temporary_suffix))).string();
  fd_guard temporary{::mkstemp(pattern.data())};
  if (temporary.fd < 0) {
    return std::unexpected(fmt::format("cannot write {}: {}", file.string(), system_error_text(errno)));
  }
  // Callers turn errno into text before this runs, so the unlink cannot change the reported
  // reason.
  auto fail = [&](std::string why) -> std::expected<void, std::string> {
    ::unlink(pattern.c_str());
    return std::unexpected(fmt::format("cannot write {}: {}", file.string(), why));
  };
  if (auto written = write_all(temporary.fd, data); !written) return fail(written.error());
  // The data must reach the disk before the rename does; otherwise a power cut could leave the
  // final name pointing at incomplete contents.
  if (::fsync(temporary.fd) != 0) return fail(system_error_text(errno));
  int closing = temporary.fd;
  // The guard gives up the descriptor before the explicit close, whose result matters here;
  // otherwise it would be closed twice.
  temporary.fd = -1;
  if (::close(closing) != 0) return fail(system_error_text(errno));
  if (::rename(pattern.c_str(), file.c_str()) != 0) return fail(system_error_text(errno));

  // The rename is an entry in the folder, so the folder needs its own flush to make it last.
  fd_guard directory{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (directory.fd < 0 || ::fsync(directory.fd) != 0) {
    // The new contents are in place; only their survival of a power cut is in doubt.
    return std::unexpected(fmt::format("{} was written, but its folder could not be flushed: {}", file.string(),
                                       system_error_text(errno)));
  }
  return {};
}

std::expected<json_store, std::string> json_store::open(std::filesystem::path file, store_options options) {
  if (!options.defaults.is_object()) return std::unexpected(std::string("a store's defaults must be a JSON object"));
  auto read = read_store_file(file);
  if (!read) return std::unexpected(std::move(read.error()));
  // The file replaces the defaults as a whole, with no merging: defaults {"a":1} and a file
  // {"b":2} give {"b":2}. The defaults are copied, not moved, because reset() and reload() use
  // them again.
  auto contents = read->has_value() ? std::move(**read) : options.defaults;
  return json_store(std::move(file), std::move(options), std::move(contents));
}

// All edits pass through here. The write comes before the assignment, so a reported write error
// leaves `contents_` as it was. Without auto-save the change lives in memory until save() is
// called.
std::expected<void, std::string> json_store::change(nlohmann::json next) {
  if (options_.auto_save) {
    if (auto written = replace_file_atomically(file_, next.dump(2)); !written) return written;
  }
  contents_ = std::move(next);
  return {};
}

std::expected<void, std::string> json_store::set(const std::string& key, nlohmann::json value) {
  auto next = contents_;
  next[key] = std::move(value);
  return change(std::move(next));
}

std::expected<bool, std::string> json_store::erase(const std::string& key) {
  // An absent key returns false early, which also avoids rewriting the file for nothing.
  if (!contents_.contains(key)) return false;
  auto next = contents_;
  next.erase(key);
  if (auto changed = change(std::move(next)); !changed) return std::unexpected(std::move(changed.error()));
  return true;
}

std::expected<void, std::string> json_store::clear() { return change(nlohmann::json::object()); }

// Goes back to the defaults, whereas clear() leaves an empty object even when there are defaults.
std::expected<void, std::string> json_store::reset() { return change(options_.defaults); }

// Drops changes not yet saved. A missing file brings back the defaults, while an unreadable one
// returns an error and keeps the current contents.
std::expected<void, std::string> json_store::reload() {
  auto read = read_store_file(file_);
  if (!read) return std::unexpected(std::move(read.error()));
  contents_ = read->has_value() ? std::move(**read) : options_.defaults;
  return {};
}

std::expected<void, std::string> json_store::save() const { return replace_file_atomically(file_, contents_.dump(2)); }

std::expected<void, std::string> json_stores::load(std::string_view name, store_options options) {
  if (auto valid = check_store_name(name); !valid) return valid;
  // The first load wins: loading the name again succeeds but ignores the new options and does not
  // reread the file.
  if (stores_.contains(name)) return {};
  auto opened = json_store::open(folder_ / std::string(name), std::move(options));
  if (!opened) return std::unexpected(std::move(opened.error()));
  stores_.emplace(std::string(name), std::move(*opened));
  return {};
}

// The pointer refers to the entry held in `stores_`, so the caller must not delete it.
std::expected<json_store*, std::string> json_stores::find(std::string_view name) {
  if (auto valid = check_store_name(name); !valid) return std::unexpected(std::move(valid.error()));
  auto it = stores_.find(name);
  if (it == stores_.end()) {
    return std::unexpected(fmt::format("the store `{}` is not loaded; load it with `store_load` first", name));
  }
  return &it->second;
}

}  // namespace tavelo
