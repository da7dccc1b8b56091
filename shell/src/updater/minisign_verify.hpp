#pragma once
// Checks a release archive against a minisign signature and the build's public key: Ed25519 over
// the archive's BLAKE2b-512 hash ("ED", what minisign makes by default) or over the bytes
// themselves (legacy "Ed"), a key id that must be the key's, and the signature over the trusted
// comment, so that the comment cannot be swapped either.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavelo::updater {

struct minisign_key {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

// The configured key: base64 of a minisign public-key file (the comment line and the key line),
// or the key line alone.
std::expected<minisign_key, std::string> parse_public_key(std::string_view configured);

struct minisign_signature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// `encoded` is the manifest's `signature`: base64 of the .minisig file's text.
std::expected<minisign_signature, std::string> parse_signature(std::string_view encoded);

// Reads the file once (hashing it, or holding it for a legacy signature) and verifies. Nothing is
// written anywhere.
std::expected<void, std::string> verify_file(const std::filesystem::path& archive, const minisign_signature& signature,
                                             const minisign_key& key);

// Standard base64 (with padding optional); nothing for any other character.
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace tavelo::updater
