#pragma once
// The interface's build output, packed into the executable as Brotli-compressed entries.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo {

struct packed_entry {
  std::string_view key;                  // path in the build output, with a leading "/"
  std::span<const std::uint8_t> brotli;  // the file's bytes, Brotli-compressed
};

struct served_file {
  std::string bytes;
  std::string content_type;
};

// The table generated from ui/dist at build time (entries sorted by key), and the
// script hash sources ("'sha256-...'") that a content security policy could use.
std::span<const packed_entry> embedded_ui_table();
std::span<const std::string_view> embedded_script_hashes();

// Whether decompressed files are kept after their first request.
enum class decompression_cache { off, on };

class packed_files {
 public:
  // The table must be sorted by key, keys unique (as the packer writes it).
  explicit packed_files(std::span<const packed_entry> table);
  packed_files(std::span<const packed_entry> table, decompression_cache cache);

  // Decompressed bytes of the entry with this key, or nothing when absent or undecodable.
  std::optional<std::string> lookup(std::string_view key) const;
  std::vector<std::string_view> keys() const;

  // Answers a request of the app's scheme (full URL such as "tavelo://localhost/a/b?x").
  // Paths that name no packed file answer the entry page; nothing only when the
  // entry page itself is missing from the build.
  std::optional<served_file> serve(std::string_view url) const;

 private:
  struct cache_slots;

  const packed_entry* find(std::string_view key) const;
  std::optional<std::string> decompressed(const packed_entry& entry) const;

  std::span<const packed_entry> table_;
  std::shared_ptr<cache_slots> cache_;  // null when caching is off; shared by copies
};

}  // namespace tavelo
