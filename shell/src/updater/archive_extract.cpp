/*
 * Streams a tar archive through libarchive from a reader to a disk writer, one entry at a time,
 * and checks each entry before the writer sees its header. Entry names and hard link targets are
 * rebuilt from checked components under the destination, while symbolic link targets are only
 * checked and stay as written. One running byte total and one entry count span the whole archive,
 * so the limits hold for the sum and not per file. The first failure ends the run with what was
 * already written still on disk.
 */
#include "updater/archive_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavelo::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t read_block_bytes = 1 << 16;
// Permission bits only: set-user-id, set-group-id and sticky bits have no place in an app tree.
constexpr mode_t kept_mode_bits = 0777;

// Reader and writer handles have separate free functions in libarchive, hence two deleters; either
// one also runs on the early error returns.
struct archive_reader_deleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct archive_writer_deleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using reader_ptr = std::unique_ptr<archive, archive_reader_deleter>;
using writer_ptr = std::unique_ptr<archive, archive_writer_deleter>;

// Copies the text, since libarchive's string belongs to the handle and the message outlives it.
// The string can be null when no error text was set.
std::string error_of(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

// The entry's path as components below the root, without "." parts; nothing when it is absolute,
// empty or climbs with "..".
std::optional<std::vector<std::string>> inside_components(std::string_view path) {
  // "./app//bin/" gives {"app", "bin"}: empty and "." parts are dropped. A ".." is refused
  // wherever it stands, even in "a/../b", which would stay inside. A path such as "./" leaves no
  // part and so gives nothing.
  if (path.empty() || path.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  while (!path.empty()) {
    auto slash = path.find('/');
    auto part = path.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// A symbolic link's target, read from the link's own folder, must stay inside the tree. ".." may
// only lead the target: after a name, ".." would climb from wherever that name (perhaps another
// link, such as one to ".") really leads, which a reading of the text alone cannot know.
bool link_stays_inside(const std::vector<std::string>& link_parts, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // For a link at a/b/l the depth starts at 2: "../../x" brings it to 0 and passes, "../../../x"
  // brings it to -1 and is refused.
  auto depth = static_cast<long>(link_parts.size()) - 1;  // real folders above the link inside the tree
  bool named = false;
  while (!target.empty()) {
    auto slash = target.find('/');
    auto part = target.substr(0, slash);
    if (part == "..") {
      if (named || --depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      named = true;
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return true;
}

std::string joined(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path out = root;
  for (const auto& part : parts) out /= part;
  return out.string();
}

// `total` belongs to the caller and grows across files. It is checked before the block is written,
// so the block that crosses the limit never reaches the disk; reaching the limit exactly is
// allowed.
std::expected<void, std::string> copy_data(archive* in, archive* out, std::uint64_t& total,
                                           const extract_limits& limits) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  while (true) {
    int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return {};
    if (r != ARCHIVE_OK) return std::unexpected("the archive is damaged: " + error_of(in));
    total += size;
    if (total > limits.max_total_bytes)
      return std::unexpected(std::string("the archive unpacks to more than the size limit"));
    // The offset is passed on because blocks of a sparse file need not follow one another
    // directly.
    if (archive_write_data_block(out, block, size, offset) != ARCHIVE_OK) {
      return std::unexpected("cannot write an unpacked file: " + error_of(out));
    }
  }
}

}  // namespace

std::expected<void, std::string> extract_archive(const fs::path& archive_path, const fs::path& into,
                                                 const extract_limits& limits) {
  reader_ptr in(archive_read_new());
  // Only the tar format and the gzip filter are enabled, so input in another format fails at the
  // opening or at the first header.
  archive_read_support_format_tar(in.get());
  archive_read_support_filter_gzip(in.get());
  if (archive_read_open_filename(in.get(), archive_path.c_str(), read_block_bytes) != ARCHIVE_OK) {
    return std::unexpected("cannot open the archive: " + error_of(in.get()));
  }
  writer_ptr out(archive_write_disk_new());
  // Owners are not restored (no ARCHIVE_EXTRACT_OWNER); libarchive's own guard against writing
  // through a symbolic link is kept as a second line behind the checks below.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  archive_entry* entry = nullptr;
  while (true) {
    // The reader owns `entry` and reuses it for the next header, so nothing taken from it may be
    // kept past this round.
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return std::unexpected("the archive is damaged: " + error_of(in.get()));
    if (++entries > limits.max_entries) return std::unexpected(std::string("the archive holds too many entries"));
    // A copy of the archive's own name, because the entry's path is replaced below and the error
    // messages should still show the original.
    std::string name = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    auto parts = inside_components(name);
    if (!parts) return std::unexpected("the archive entry `" + name + "` leaves the install directory");
    const char* hardlink = archive_entry_hardlink(entry);
    auto type = archive_entry_filetype(entry);
    // Hard links are tested first because tar marks them apart from the file type. Their target is
    // named from the archive root, not from the link's folder, so it gets the same check and the
    // same prefix as an entry path.
    if (hardlink != nullptr) {
      auto target = inside_components(hardlink);
      if (!target) return std::unexpected("the hard link `" + name + "` points outside the install directory");
      archive_entry_set_hardlink(entry, joined(into, *target).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_stays_inside(*parts, target)) {
        return std::unexpected("the symbolic link `" + name + "` points outside the install directory");
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return std::unexpected("the archive entry `" + name + "` is not a file, folder or link");
    }
    // Refuses an entry by its declared size before a file is created for it. This looks at one
    // entry alone; the sum over entries is kept by copy_data from the bytes really unpacked.
    if (archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > limits.max_total_bytes) {
      return std::unexpected(std::string("the archive unpacks to more than the size limit"));
    }
    archive_entry_set_pathname(entry, joined(into, *parts).c_str());
    // For example, mode 04755 becomes 0755.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & kept_mode_bits);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) {
      return std::unexpected("cannot unpack `" + name + "`: " + error_of(out.get()));
    }
    // A hard link shares the data of its target, and folders and symbolic links have none, so only
    // plain files are copied.
    if (type == AE_IFREG && hardlink == nullptr) {
      if (auto copied = copy_data(in.get(), out.get(), total, limits); !copied) return copied;
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) {
      return std::unexpected("cannot unpack `" + name + "`: " + error_of(out.get()));
    }
  }
  // The writer postpones some folder modes and times until it closes, so that a read-only folder
  // can still be filled. Closing explicitly lets a failure there be reported, which the deleter
  // could not do.
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    return std::unexpected("cannot finish unpacking: " + error_of(out.get()));
  return {};
}

}  // namespace tavelo::updater
