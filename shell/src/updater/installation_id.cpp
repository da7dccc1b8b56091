/*
 * Looks up the id in a JSON store and returns it if well formed; otherwise draws a new one from
 * libsodium and hands it out only after the store has accepted it.
 */
#include "updater/installation_id.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "json_store.hpp"

namespace tavelo::updater {
namespace {

constexpr const char* id_key = "installationId";
// 128 random bits, written as 32 hex digits.
constexpr std::size_t id_bytes = 16;

// Uppercase digits or another length count as no id, so such a value is replaced.
bool looks_like_id(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == 2 * id_bytes &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string installation_id(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  auto store = json_store::open(file, {});
  if (!store) return {};
  if (auto kept = store->contents().find(id_key); kept != store->contents().end() && looks_like_id(*kept)) {
    return kept->get<std::string>();
  }
  // A repeated sodium_init returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return {};
  std::array<unsigned char, id_bytes> random{};
  randombytes_buf(random.data(), random.size());
  // sodium_bin2hex adds a closing NUL: 33 bytes for 32 digits.
  std::array<char, 2 * id_bytes + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
  std::string id(hex.data(), 2 * id_bytes);
  if (!store->set(id_key, id)) return {};
  return id;
}

}  // namespace tavelo::updater
