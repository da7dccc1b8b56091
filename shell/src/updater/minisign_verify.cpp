/*
 * Turns the configured key and the encoded signature into fixed-size binary fields, then checks an
 * archive with them. The base64 is nested: the outer layer yields the text of a minisign file, and
 * its key and signature lines are base64 again. Parsing checks only form and lengths; nothing is
 * proven until verify_file has matched the key ids and verified both the archive's signature and
 * the one over the trusted comment.
 */
#include "updater/minisign_verify.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace tavelo::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
// A two-byte algorithm tag, the key id and the key make 42 bytes; a signature line has 74. The
// copies from offsets 2 and 10 below rely on this layout and on the length checks before them.
constexpr std::size_t key_line_bytes = 2 + 8 + 32;
constexpr std::size_t signature_line_bytes = 2 + 8 + 64;
// A minisign signature file is four short lines; a trusted comment is one line of text.
constexpr std::size_t max_signature_text = 4096;
// Legacy signatures cover the bytes themselves, so the archive is held in memory to check it;
// a release is far below this, and a larger file is refused rather than read.
constexpr std::uintmax_t max_legacy_archive_bytes = 512ull * 1024 * 1024;
constexpr std::size_t read_piece_bytes = 1 << 16;

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// libsodium must be initialised before its other calls. The static runs that once, even with
// several threads, and remembers a failure.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  while (text.ends_with('=')) text.remove_suffix(1);
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) return std::unexpected(std::string("invalid base64 text"));
    // "TWE" has the values 19, 22 and 4. After two characters 12 bits are held (1238), and 1238 >>
    // 4 is 77, "M"; the third brings the count to 10 and yields "a". Bits already used shift out
    // of the top or are masked off.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  // Two or four leftover bits are filling and are dropped. Six mean a lone last character, which
  // cannot make a byte.
  if (count >= 6) return std::unexpected(std::string("invalid base64 length"));
  return out;
}

std::expected<minisign_key, std::string> parse_public_key(std::string_view configured) {
  std::string key_line(configured);
  // A bare key line is valid base64 too, but its bytes do not begin with the comment prefix, so it
  // falls through unchanged.
  if (auto file = base64_decode(configured); file && file->starts_with(untrusted_prefix)) {
    auto lines = lines_of(*file);
    if (lines.size() < 2) return std::unexpected(std::string("the public key file has no key line"));
    key_line = std::string(lines[1]);
  }
  auto raw = base64_decode(key_line);
  if (!raw || raw->size() != key_line_bytes || raw->substr(0, 2) != "Ed") {
    return std::unexpected(std::string("the public key is not a minisign Ed25519 key"));
  }
  minisign_key key;
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.public_key.data(), raw->data() + 10, key.public_key.size());
  return key;
}

std::expected<minisign_signature, std::string> parse_signature(std::string_view encoded) {
  auto text = base64_decode(encoded);
  if (!text) return std::unexpected("the signature is not base64: " + text.error());
  if (text->size() > max_signature_text) return std::unexpected(std::string("the signature is too long"));
  auto lines = lines_of(*text);
  // The line count is tested first because the later tests index into the list. The order is
  // fixed: comment, signature, trusted comment, signature over that comment.
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return std::unexpected(std::string("the signature is not a minisign signature file"));
  }
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != signature_line_bytes)
    return std::unexpected(std::string("the signature line is malformed"));
  minisign_signature out;
  auto algorithm = raw->substr(0, 2);
  // The tags differ only in case, and this choice decides whether verify_file checks the hash or
  // the raw bytes.
  if (algorithm == "ED")
    out.prehashed = true;
  else if (algorithm == "Ed")
    out.prehashed = false;
  else
    return std::unexpected(std::string("the signature uses an unknown algorithm"));
  std::memcpy(out.key_id.data(), raw->data() + 2, out.key_id.size());
  std::memcpy(out.signature.data(), raw->data() + 10, out.signature.size());
  // Copied, as the lines are views into the local `text`. The prefix is left out because the
  // second signature does not cover it.
  out.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != out.global_signature.size()) {
    return std::unexpected(std::string("the trusted comment's signature is malformed"));
  }
  std::memcpy(out.global_signature.data(), global->data(), out.global_signature.size());
  return out;
}

std::expected<void, std::string> verify_file(const std::filesystem::path& archive, const minisign_signature& signature,
                                             const minisign_key& key) {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
  // The id proves nothing by itself; comparing it first gives a clearer error and spares reading
  // the archive.
  if (signature.key_id != key.key_id) {
    return std::unexpected(std::string("the signature was made with another key than the configured one"));
  }
  std::ifstream in(archive, std::ios::binary);
  if (!in) return std::unexpected("cannot read the downloaded archive " + archive.string());
  std::vector<unsigned char> message;
  if (signature.prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> piece(read_piece_bytes);
    // The last, partial read sets the fail state but still delivers bytes, hence the gcount test.
    // A file of 150,000 bytes arrives as 65,536, 65,536 and 18,928.
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                                static_cast<unsigned long long>(in.gcount()));
    }
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  } else {
    std::error_code ec;
    auto size = std::filesystem::file_size(archive, ec);
    if (ec || size > max_legacy_archive_bytes) {
      return std::unexpected(std::string("the archive is too large for a legacy signature"));
    }
    // The size was taken before reading, so a file that shrinks in between is caught by the count
    // below.
    message.resize(size);
    in.read(reinterpret_cast<char*>(message.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size)
      return std::unexpected(std::string("short read of the archive"));
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.public_key.data()) !=
      0) {
    return std::unexpected(std::string("the archive's signature does not verify"));
  }
  // The signed message is the 64 signature bytes followed by the comment text, which ties the
  // comment to this one signature.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0) {
    return std::unexpected(std::string("the signature's trusted comment does not verify"));
  }
  return {};
}

}  // namespace tavelo::updater
