/*
 * Stores each object as one file below a root folder, in a subfolder named after the start of its
 * key. A put writes to a temporary file and renames it into place, so a reader finds either a
 * whole object or none under the key. The media type is not stored: put insists that it matches
 * the key, and get derives it from the key again. The public operations check the key before it
 * becomes a path.
 */
#include "uploads/folder_storage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/secrets.hpp"
#include "uploads/storage_keys.hpp"

namespace tavelo::uploads {
namespace {

constexpr std::size_t shard_digits = 2;
// Files are the service's own; nobody else on the machine needs to read them.
constexpr mode_t file_mode = 0640;
constexpr std::size_t temp_suffix_bytes = 8;
constexpr std::string_view octet_stream = "application/octet-stream";

error storage_failure(std::string_view what, const std::filesystem::path& path, int err) {
  return hidden_error(status::internal, fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

// Closes its descriptor on every way out of a function. It cannot be copied, since two owners
// would close the same number twice; a negative value from a failed open is left alone.
class file_descriptor {
 public:
  explicit file_descriptor(int fd) : fd_(fd) {}
  ~file_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  int get() const { return fd_; }
  // Gives the caller the result of close, which the destructor drops, and clears the number so
  // that it is not closed again.
  int release_and_close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// One write may take only part of the bytes: if 60 of 100 go out, the next turn offers the other
// 40. An interrupted call is repeated.
result<void> write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(storage_failure("cannot write", path, errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The rename is durable only once the folder's entry is on disk too.
void sync_folder(const std::filesystem::path& folder) {
  file_descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

result<std::unique_ptr<folder_storage>> folder_storage::create(std::filesystem::path root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) {
    return fail(status::internal, fmt::format("cannot create the uploads folder {}: {}", root.string(), ec.message()));
  }
  // Creating and renaming files needs both write and search permission on the folder, so a lack of
  // either is reported at creation rather than at the first upload.
  if (::access(root.c_str(), W_OK | X_OK) != 0) {
    return fail(status::internal, fmt::format("cannot write to the uploads folder {}", root.string()));
  }
  return std::unique_ptr<folder_storage>(new folder_storage(std::move(root)));
}

// The key "ab12" becomes ab/ab12 under the root. Expects a key that has passed is_storage_key.
std::filesystem::path folder_storage::path_of(std::string_view key) const {
  return root_ / std::string(key.substr(0, shard_digits)) / std::string(key);
}

result<void> folder_storage::put(std::string_view key, std::string_view bytes, std::string_view content_type) {
  if (!is_storage_key(key)) return fail(status::internal, "not a storage key", std::string(key));
  // A key without a servable type must be stored as a plain byte stream, the same fallback that
  // get uses.
  const auto expected = servable_media_type(key).value_or(octet_stream);
  if (content_type != expected) {
    return fail(status::internal, "content type does not fit the key", fmt::format("{} for {}", content_type, key));
  }
  const auto target = path_of(key);
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(storage_failure("cannot create", target.parent_path(), ec.value()));

  // The temporary file lies in the target's folder because a rename is atomic only within one file
  // system. The random suffix and O_EXCL keep two puts of the same key from writing into one file.
  auto temp = target;
  temp += ".tmp-" + random_hex(temp_suffix_bytes);
  file_descriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file_mode));
  if (fd.get() < 0) return std::unexpected(storage_failure("cannot create", temp, errno));
  auto written = write_all(fd.get(), bytes, temp);
  // Each step runs only if those before it succeeded. Contents are synced before the rename, or a
  // crash could leave the final name on an incomplete file.
  if (written && ::fsync(fd.get()) != 0) written = std::unexpected(storage_failure("cannot sync", temp, errno));
  if (written && fd.release_and_close() != 0) written = std::unexpected(storage_failure("cannot close", temp, errno));
  if (written && ::rename(temp.c_str(), target.c_str()) != 0) {
    written = std::unexpected(storage_failure("cannot rename into", target, errno));
  }
  if (!written) {
    // The outcome of this cleanup is ignored, so the caller gets the error that stopped the put.
    std::filesystem::remove(temp, ec);
    return written;
  }
  sync_folder(target.parent_path());
  return {};
}

result<stored_object> folder_storage::get(std::string_view key) const {
  // A malformed key gets the same answer as a missing file.
  if (!is_storage_key(key)) return fail(status::not_found, "No such file");
  const auto path = path_of(key);
  file_descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return fail(status::not_found, "No such file");
    return std::unexpected(storage_failure("cannot open", path, errno));
  }
  stored_object out{{}, std::string(servable_media_type(key).value_or(octet_stream))};
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // Interruption is tested before other errors and simply tries again; a read of zero bytes is
    // the end of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(storage_failure("cannot read", path, errno));
    if (n == 0) break;
    out.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

result<void> folder_storage::remove(std::string_view key) {
  if (!is_storage_key(key)) return {};
  std::error_code ec;
  // A file that is already gone is not an error here, so removing the same key twice succeeds.
  std::filesystem::remove(path_of(key), ec);
  if (ec) return std::unexpected(storage_failure("cannot remove", path_of(key), ec.value()));
  return {};
}

}  // namespace tavelo::uploads
