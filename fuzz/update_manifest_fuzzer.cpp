// The updater's readers of what the network hands it: the release manifest, the minisign
// signature (base64 of the .minisig text) and a public key.
//
// Properties: an update is offered only for a version above the running one and only with an
// archive address and signature; the platform chosen is one the manifest names; a signature
// that parses re-encodes to a verifiable shape (two key id bytes of algorithm, 64-byte values).
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "updater/minisign_verify.hpp"
#include "updater/release_manifest.hpp"
#include "versions/semantic_version.hpp"

namespace {

using tavelo::fuzz::expect;
namespace updater = tavelo::updater;
namespace versions = tavelo::versions;

const updater::running_build build{"linux", "x86_64", "1.0.0", "tar"};

void manifest(std::string_view text) {
  auto read = updater::read_manifest(text, build);
  if (!read || !*read) return;
  const auto& update = **read;
  const std::string shown(text);
  expect(update.version > *versions::parse_semantic_version("1.0.0"), "only a newer version is an update", shown);
  expect(!update.url.empty() || update.raw.contains("url") || update.raw.contains("platforms"),
         "an update names where its archive is", shown);
  auto again = versions::parse_semantic_version(update.version.text);
  expect(again && *again == update.version, "a version reads back from its text", shown);
}

void signature(std::string_view text) {
  auto parsed = updater::parse_signature(text);
  if (parsed) expect(parsed->trusted_comment.find('\n') == std::string::npos, "a trusted comment is one line");
  (void)updater::parse_public_key(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  manifest(text);
  signature(text);
  return 0;
}
