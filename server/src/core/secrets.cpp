/*
 * Makes random tokens and codes, hashes them for storage, and seals text under a secret, all with
 * libsodium. Results that are raw bytes leave as hex or base64 text. Functions here that draw
 * randomness, hash or seal for callers run ensure_sodium first, and new ones should do the same.
 */
#include "core/secrets.hpp"

#include <sodium.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tavelo {
namespace {

constexpr std::size_t token_bytes = 32;
constexpr std::size_t digest_bytes = crypto_generichash_BYTES;  // 32

// The static makes initialisation happen once, even with several threads arriving together. If it
// throws, the next call tries again.
void ensure_sodium() {
  static const bool ready = [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    return true;
  }();
  (void)ready;
}

std::string to_hex(const unsigned char* data, std::size_t size) {
  // sodium_bin2hex also writes a terminating NUL; the extra character makes room for it and
  // pop_back removes it.
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

}  // namespace

std::string random_token() {
  ensure_sodium();
  std::array<unsigned char, token_bytes> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  std::string out(sodium_base64_ENCODED_LEN(token_bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The encoded length includes a NUL: 44 for 32 bytes, cut here to the 43 characters of the
  // token.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string random_otp_code() {
  ensure_sodium();
  constexpr std::uint32_t code_space = 1'000'000;
  // randombytes_uniform avoids the bias a plain remainder would bring. Leading zeros are restored
  // below, so 42 becomes 000042.
  std::string code = std::to_string(randombytes_uniform(code_space));
  return std::string(6 - code.size(), '0') + code;
}

std::string random_hex(std::size_t bytes) {
  ensure_sodium();
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  return to_hex(buffer.data(), buffer.size());
}

// Without a key or salt the same token gives the same hash each time, so a stored hash can be
// matched.
std::string token_hash(std::string_view token) {
  ensure_sodium();
  std::array<unsigned char, digest_bytes> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     nullptr, 0);
  return to_hex(digest.data(), digest.size());
}

// The salt serves as the BLAKE2b key, which libsodium limits to 64 bytes; random_hex(16) gives 32
// characters.
std::string salted_hash(std::string_view value, std::string_view salt) {
  ensure_sodium();
  std::array<unsigned char, digest_bytes> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(value.data()), value.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), salt.size());
  return to_hex(digest.data(), digest.size());
}

namespace {

// The sealing key comes from the secret through keyed BLAKE2b with a fixed label, so it differs
// from token_hash(secret), which the database holds.
std::array<unsigned char, crypto_secretbox_KEYBYTES> sealing_key(std::string_view secret) {
  // Changing this label changes every derived key, and text sealed earlier would no longer open.
  constexpr std::string_view label = "tavelo sealed for the holder of this secret";
  std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(label.data()), label.size(),
                     reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  return key;
}

}  // namespace

std::string seal_for_holder(std::string_view secret, std::string_view plaintext) {
  ensure_sodium();
  auto key = sealing_key(secret);
  // Laid out as nonce (24 bytes), authentication tag (16), then ciphertext. Ten bytes of plaintext
  // give 50 bytes, or 100 hex digits.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plaintext.size());
  // A fresh nonce for each call keeps a key from reusing one; it is not secret and travels with
  // the text.
  randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(), box.data(),
                        key.data());
  // Unlike a plain memset, this wipe is not optimised away.
  sodium_memzero(key.data(), key.size());
  return to_hex(box.data(), box.size());
}

std::optional<std::string> open_sealed(std::string_view secret, std::string_view sealed) {
  ensure_sodium();
  constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Nonce and tag alone take 80 hex digits, so anything shorter cannot be sealed text.
  if (sealed.size() < 2 * overhead) return std::nullopt;
  std::vector<unsigned char> box(sealed.size() / 2);
  std::size_t length = 0;
  // With no end pointer given, decoding fails on a non-hex character or an odd digit. The length
  // check keeps the subtraction below from wrapping; a length equal to overhead means an empty
  // plaintext.
  if (sodium_hex2bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &length, nullptr) != 0 ||
      length < overhead) {
    return std::nullopt;
  }
  auto key = sealing_key(secret);
  std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  // The tag is verified before decrypting, so a wrong secret or an altered byte fails here.
  const bool opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                                 box.data() + crypto_secretbox_NONCEBYTES,
                                                 length - crypto_secretbox_NONCEBYTES, box.data(), key.data()) == 0;
  sodium_memzero(key.data(), key.size());
  if (!opened) return std::nullopt;
  return plain;
}

// sodium_memcmp needs equal lengths, so a mismatch returns early; that reveals only the length,
// not the content.
bool digests_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tavelo
