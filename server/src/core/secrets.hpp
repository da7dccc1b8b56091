#pragma once
// Random secrets and their stored form. Tokens and codes are kept only as hashes, so a copy of the
// database does not hand out sessions.
#include <optional>
#include <string>
#include <string_view>

namespace tavelo {

// Opaque bearer value: 32 random bytes (256 bits) in URL-safe base64 without padding.
std::string random_token();

// Six decimal digits drawn uniformly from the CSPRNG.
std::string random_otp_code();

// 16 random bytes in hex, for per-row salts and request ids.
std::string random_hex(std::size_t bytes);

// BLAKE2b-256 of the value, in hex. Tokens carry 256 bits of entropy, so an unkeyed hash suffices.
std::string token_hash(std::string_view token);

// BLAKE2b-256 keyed with a per-code salt, in hex: equal codes of different rows hash differently.
std::string salted_hash(std::string_view value, std::string_view salt);

// Encrypts and authenticates plaintext so that only a holder of the secret can read it back
// (XSalsa20-Poly1305 under a key derived from the secret), in hex.
std::string seal_for_holder(std::string_view secret, std::string_view plaintext);
// The plaintext, or nothing when the secret is wrong or the text was altered.
std::optional<std::string> open_sealed(std::string_view secret, std::string_view sealed);

// Compares two hex digests in time independent of where they differ.
bool digests_equal(std::string_view a, std::string_view b);

}  // namespace tavelo
