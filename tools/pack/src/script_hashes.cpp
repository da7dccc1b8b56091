/*
 * Hashes the raw bytes of each script with SHA-256 and wraps the base64 digest in the quoted form
 * a policy header expects.
 */
#include "script_hashes.hpp"

#include <sodium.h>

#include <array>

namespace tavelo::pack {
namespace {

std::string sha256_base64(const std::string& bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  constexpr auto variant = sodium_base64_VARIANT_ORIGINAL;
  // The length includes the terminating zero: 32 digest bytes give 44 characters plus one.
  std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, variant)> text{};
  sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(), variant);
  return text.data();
}

}  // namespace

std::vector<std::string> script_hashes(const std::vector<dist_file>& files) {
  std::vector<std::string> hashes;
  for (const auto& file : files) {
    // The match is case-sensitive, and "app.mjs" does not qualify.
    if (file.key.ends_with(".js")) hashes.push_back("'sha256-" + sha256_base64(file.bytes) + "'");
  }
  return hashes;
}

}  // namespace tavelo::pack
