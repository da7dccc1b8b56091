/*
 * Answers URL requests from a sorted table of Brotli-compressed entries. A request is reduced to a
 * path, up to four keys are tried for it in order, and each try is a binary search followed by
 * decompression, which a filled cache slot replaces. The table is viewed, not copied, so its
 * storage must outlive every object built on it. Copies of an object share one cache, guarded by
 * its mutex.
 */
#include "packed_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "url_percent_decode.hpp"

namespace tavelo {
namespace {

constexpr std::string_view app_origin = "tavelo://localhost";
constexpr std::string_view entry_page = "index.html";

// Text compresses about four to one; starting the output buffer there saves most regrowth,
// and tiny files still get a page so the decoder seldom stops to ask for room.
constexpr std::size_t expected_expansion = 4;
constexpr std::size_t min_output_buffer = 4096;

struct decoder_deleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using decoder_ptr = std::unique_ptr<BrotliDecoderState, decoder_deleter>;

// A truncated stream, bad data and bytes after the end of the stream all count as undecodable.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
  decoder_ptr decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return std::nullopt;
  std::string out(std::max(compressed.size() * expected_expansion, min_output_buffer), '\0');
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::size_t produced = 0;
  for (;;) {
    // A full buffer doubles before the next call, so the decoder always has room: 1000 input bytes
    // start with 4096, since 4000 is below the minimum, then go to 8192. Resizing may move the
    // storage, which is why next_out is worked out afresh in each round.
    if (produced == out.size()) out.resize(out.size() * 2);
    std::size_t available_out = out.size() - produced;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
    auto result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // The first call already offered the whole input, so a decoder that wants more has met a
    // truncated stream and fails here like bad data.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    out.resize(produced);
    return out;
  }
}

// Suffixes are compared case-sensitively, so "/a.PNG" gets the fallback type.
std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
  }};
  for (const auto& [extension, type] : types) {
    if (key.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

// The URL's path as a packed-file path without its leading "/"; "" is the entry page.
std::string request_path(std::string_view url) {
  if (url.starts_with(app_origin) &&
      (url.size() == app_origin.size() || std::string_view("/?#").contains(url[app_origin.size()]))) {
    url.remove_prefix(app_origin.size());
  }
  // The query and fragment are cut before percent-decoding, so a "?" or "#" that appears only
  // through decoding stays part of the path.
  url = url.substr(0, url.find_first_of("?#"));
  // One trailing slash is dropped, so "/docs/" and "/docs" both give "docs", and "/" gives the
  // empty path.
  if (url.ends_with('/')) url.remove_suffix(1);
  std::string path = url_percent_decode(url);
  if (path.starts_with('/')) path.erase(0, 1);
  return path;
}

std::string key_for(std::string_view path, std::string_view suffix = {}) {
  std::string key;
  key.reserve(1 + path.size() + suffix.size());
  key += '/';
  key += path;
  key += suffix;
  return key;
}

}  // namespace

// The vector is sized once to match the table. An empty slot means the entry has not been decoded
// successfully yet.
struct packed_files::cache_slots {
  std::mutex mutex;
  std::vector<std::optional<std::string>> files;  // by table index
};

packed_files::packed_files(std::span<const packed_entry> table)
    // Cached: the main script costs milliseconds to decode but microseconds to copy (bench/pack).
    : packed_files(table, decompression_cache::on) {}

packed_files::packed_files(std::span<const packed_entry> table, decompression_cache cache) : table_(table) {
  // The binary search in find depends on this order. Comparing with >= makes equal neighbours fail
  // as well as reversed ones, and the message names the first key of the offending pair.
  auto out_of_order =
      std::adjacent_find(table_.begin(), table_.end(), [](const auto& a, const auto& b) { return a.key >= b.key; });
  if (out_of_order != table_.end()) {
    std::string message = "packed file table is not sorted by unique key at ";
    message += out_of_order->key;
    throw std::invalid_argument(message);
  }
  if (cache == decompression_cache::on) {
    cache_ = std::make_shared<cache_slots>();
    cache_->files.resize(table_.size());
  }
}

const packed_entry* packed_files::find(std::string_view key) const {
  // lower_bound gives the first key not less than the wanted one, which may be a different key or
  // the end, so both are checked.
  auto it = std::lower_bound(table_.begin(), table_.end(), key,
                             [](const packed_entry& entry, std::string_view k) { return entry.key < k; });
  if (it == table_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> packed_files::decompressed(const packed_entry& entry) const {
  if (!cache_) return brotli_decompress(entry.brotli);
  // The slot number is the entry's distance from the start of the table, so entry must refer into
  // table_ itself, never to a copy.
  auto index = static_cast<std::size_t>(&entry - table_.data());
  {
    std::lock_guard lock(cache_->mutex);
    if (cache_->files[index]) return cache_->files[index];
  }
  // Decoded outside the lock; two first requests for one file at once just both decode it.
  auto bytes = brotli_decompress(entry.brotli);
  // A failed decode is not remembered, so such an entry is decoded again on its next request.
  if (bytes) {
    std::lock_guard lock(cache_->mutex);
    cache_->files[index] = *bytes;
  }
  return bytes;
}

std::optional<std::string> packed_files::lookup(std::string_view key) const {
  const packed_entry* entry = find(key);
  if (!entry) return std::nullopt;
  return decompressed(*entry);
}

std::vector<std::string_view> packed_files::keys() const {
  std::vector<std::string_view> keys;
  keys.reserve(table_.size());
  for (const auto& entry : table_) keys.push_back(entry.key);
  return keys;
}

std::optional<served_file> packed_files::serve(std::string_view url) const {
  std::string path = request_path(url);
  if (path.empty()) path = entry_page;
  // For "docs" the order is "/docs", "/docs.html", "/docs/index.html", "/index.html". An entry
  // that cannot be decoded counts as absent, and the next key is tried.
  const std::array<std::string, 4> candidates{
      key_for(path),
      key_for(path, ".html"),
      key_for(path, "/index.html"),
      key_for(entry_page),
  };
  for (const auto& key : candidates) {
    if (auto bytes = lookup(key)) {
      // The type follows the key that matched, not the URL, so "/docs" answered by "/docs.html" is
      // text/html.
      return served_file{std::move(*bytes), std::string(content_type_for(key))};
    }
  }
  return std::nullopt;
}

}  // namespace tavelo
