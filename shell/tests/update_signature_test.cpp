// Release signatures made by the real minisign, in its default (prehashed) and legacy modes, and
// every way a signature must be refused.
#include <gtest/gtest.h>

#include "update_support.hpp"
#include "updater/minisign_verify.hpp"

namespace tavelo::testing {
namespace {

using updater::parse_public_key;
using updater::parse_signature;
using updater::verify_file;

// The fixture is built anew for each test, so an archive one test damages is never seen by the
// next.
class UpdateSignature : public ::testing::Test {
 protected:
  // Both key pairs share one folder and are told apart by their file names. The archive has to
  // exist before a test can sign it.
  void SetUp() override {
    keys_ = make_minisign_keys(dir_.path(), "release");
    other_ = make_minisign_keys(dir_.path(), "other");
    archive_ = dir_.path() / "tavelo-1.0.1-linux-x86_64.tar.gz";
    write_tar_gz(archive_, release_entries("1.0.1"));
  }

  // Follows the path of a real check: parse the key, parse the signature, then verify the file.
  // The first failure ends it and its text is passed on unchanged, so a row with a good key and a
  // bad signature reports the signature's error.
  std::expected<void, std::string> verify(const std::string& signature, const std::string& key) {
    auto parsed_key = parse_public_key(key);
    if (!parsed_key) return std::unexpected(parsed_key.error());
    auto parsed = parse_signature(signature);
    if (!parsed) return std::unexpected(parsed.error());
    return verify_file(archive_, *parsed, *parsed_key);
  }

  // Declared first and therefore destroyed last, after the members that hold paths inside it.
  scratch_dir dir_;
  minisign_keys keys_;
  minisign_keys other_;
  std::filesystem::path archive_;
};

TEST_F(UpdateSignature, AcceptsPrehashedAndLegacySignaturesOfTheConfiguredKey) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    auto signature = minisign_sign(keys_, archive_, legacy);
    // The mode is read from the signature itself; verify is never told which one was used.
    EXPECT_EQ(parse_signature(signature)->prehashed, !legacy);
    auto verified = verify(signature, keys_.configured);
    EXPECT_TRUE(verified) << verified.error();
    // The key line alone (the second line of the .pub file) is the same key.
    auto key_line = read_file(keys_.public_file);
    // Drops the comment line with its line break; the next step cuts the rest at the following
    // one. What remains is base64 already, whereas the configured form is base64 of the whole
    // file, so parse_public_key has to accept both.
    key_line = key_line.substr(key_line.find('\n') + 1);
    key_line = key_line.substr(0, key_line.find('\n'));
    EXPECT_TRUE(verify(signature, key_line));
  }
}

TEST_F(UpdateSignature, RefusesEveryAlteredSignatureArchiveOrKey) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto good = minisign_sign(keys_, archive_, legacy, "timestamp:1 file:tavelo-1.0.1");
    const auto text = updater::base64_decode(good).value();
    // Swaps only the trusted comment and keeps both signature lines. The search text begins with a
    // line break because "untrusted comment: " on the first line also contains "trusted comment:
    // "; that break and the 17 characters after it make the 18.
    auto with_comment = [&](const std::string& comment) {
      auto at = text.find("\ntrusted comment: ") + 18;
      auto end = text.find('\n', at);
      return base64(text.substr(0, at) + comment + text.substr(end));
    };
    const auto by_other = minisign_sign(other_, archive_, legacy);
    // The other key's signature with this key's id: only the Ed25519 check can catch it.
    auto forged_text = updater::base64_decode(by_other).value();
    auto good_line = text.substr(text.find('\n') + 1, 100);
    // The decoded line holds a 2-byte algorithm mark, the 8-byte key id and the 64-byte signature.
    // These 74 bytes take 100 base64 characters, which is the length cut out above.
    auto key_id_bytes = updater::base64_decode(good_line.substr(0, good_line.find('\n'))).value().substr(2, 8);
    auto other_line_at = forged_text.find('\n') + 1;
    auto other_line = forged_text.substr(other_line_at, forged_text.find('\n', other_line_at) - other_line_at);
    auto other_raw = updater::base64_decode(other_line).value();
    // Same length in and out, so the signature bytes behind the id stay where they were.
    other_raw.replace(2, 8, key_id_bytes);
    forged_text.replace(other_line_at, other_line.size(), base64(other_raw));

    struct refusal {
      const char* name;
      std::string signature;
      std::string key;
      std::string error;
    };
    // The first and third rows fail on the key id alone. In the second the id matches, so the
    // refusal comes from the signature over the archive. In the fourth the archive's signature is
    // still right, and only the second signature, which covers the trusted comment, fails.
    const refusal cases[] = {
        {"other key", by_other, keys_.configured, "the signature was made with another key than the configured one"},
        {"other key with this key's id", base64(forged_text), keys_.configured,
         "the archive's signature does not verify"},
        {"checked against the other key", good, other_.configured,
         "the signature was made with another key than the configured one"},
        {"trusted comment changed", with_comment("timestamp:1 file:tavelo-9.9.9"), keys_.configured,
         "the signature's trusted comment does not verify"},
        {"not base64", "not base64!", keys_.configured, "the signature is not base64: invalid base64 text"},
        {"not a signature file", base64("hello\n"), keys_.configured, "the signature is not a minisign signature file"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto verified = verify(c.signature, c.key);
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error(), c.error);
    }
    // The untouched signature still passes, so the refusals above come from the alterations and
    // not from the archive or the key.
    EXPECT_TRUE(verify(good, keys_.configured));
  }
}

TEST_F(UpdateSignature, RefusesATamperedArchive) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // The previous round left a damaged archive behind, so each mode starts from a fresh one.
    write_tar_gz(archive_, release_entries("1.0.1"));
    auto signature = minisign_sign(keys_, archive_, legacy);
    auto bytes = read_file(archive_);
    // Flips the lowest bit of the middle byte. The size stays the same, so only the content can
    // give the change away.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
    write_file(archive_, bytes);
    auto verified = verify(signature, keys_.configured);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), "the archive's signature does not verify");
  }
}

TEST_F(UpdateSignature, RefusesMalformedKeys) {
  // "RWQ=" is valid base64 but carries just two bytes, and the third text has a comment line
  // without a key line after it.
  for (std::string key :
       {std::string(""), std::string("RWQ="), base64("untrusted comment: x\n"), std::string("!!!!")}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(parse_public_key(key));
  }
}

}  // namespace
}  // namespace tavelo::testing
