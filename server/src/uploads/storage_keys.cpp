#include "uploads/storage_keys.hpp"

#include <algorithm>

#include "core/secrets.hpp"

namespace tavelo::uploads {
namespace {

// 128 random bits: keys cannot be guessed, so a picture is found only through where it is shown.
constexpr std::size_t key_random_bytes = 16;
constexpr std::size_t key_digits = 2 * key_random_bytes;

struct extension_type {
  std::string_view extension;
  std::string_view media_type;  // empty: stored but never served
};
constexpr extension_type extensions[] = {
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {received_extension, ""},
};

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The known extension entry of a well-formed key.
const extension_type* entry_of(std::string_view key) {
  if (key.size() <= key_digits + 1 || key[key_digits] != '.') return nullptr;
  if (!std::all_of(key.begin(), key.begin() + key_digits, is_lower_hex)) return nullptr;
  const std::string_view extension = key.substr(key_digits + 1);
  for (const auto& e : extensions) {
    if (e.extension == extension) return &e;
  }
  return nullptr;
}

}  // namespace

std::string new_storage_key(std::string_view extension) {
  return random_hex(key_random_bytes) + "." + std::string(extension);
}

bool is_storage_key(std::string_view key) { return entry_of(key) != nullptr; }

std::optional<std::string_view> servable_media_type(std::string_view key) {
  const auto* e = entry_of(key);
  if (!e || e->media_type.empty()) return std::nullopt;
  return e->media_type;
}

}  // namespace tavelo::uploads
