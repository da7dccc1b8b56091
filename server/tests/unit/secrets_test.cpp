/*
 * Checks the helpers for random tokens and codes, hashes, digest comparison and sealed texts.
 * Apart from the comparison table, the tests draw fresh random values on each run, so they assert
 * properties such as length, alphabet and equality instead of fixed outputs.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/secrets.hpp"

namespace tavelo {
namespace {

TEST(Secrets, TokensCarryAtLeast256BitsAndDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto token = random_token();
    // 32 bytes in unpadded base64 take 43 characters of the URL-safe alphabet.
    ASSERT_EQ(token.size(), 43u);
    ASSERT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    // The second member is false when the set already holds the token, so a repeat fails at once.
    ASSERT_TRUE(seen.insert(token).second);
  }
}

TEST(Secrets, OtpCodesAreSixDigitsKeepingLeadingZeros) {
  bool saw_leading_zero = false;
  for (int i = 0; i < 5000; ++i) {
    auto code = random_otp_code();
    ASSERT_EQ(code.size(), 6u) << code;
    ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    // The flag stays set once a leading zero is seen. With a uniform source the chance of missing
    // one in 5000 draws is 0.9 to the power 5000, about 10 to the minus 229, so this does not fail
    // by chance.
    saw_leading_zero |= code.front() == '0';
  }
  EXPECT_TRUE(saw_leading_zero) << "one code in ten starts with 0; 5000 draws without one means a biased source";
}

TEST(Secrets, TokenHashIsStableAndDistinguishesTokens) {
  auto token = random_token();
  EXPECT_EQ(token_hash(token), token_hash(token));
  EXPECT_NE(token_hash(token), token_hash(random_token()));
  EXPECT_NE(token_hash(token), token);
  // Sixty-four characters is the length of 256 bits written in hex.
  EXPECT_EQ(token_hash(token).size(), 64u);
}

TEST(Secrets, SaltedHashDependsOnTheSalt) {
  auto a = random_hex(16);
  auto b = random_hex(16);
  EXPECT_EQ(salted_hash("123456", a), salted_hash("123456", a));
  EXPECT_NE(salted_hash("123456", a), salted_hash("123456", b));
  EXPECT_NE(salted_hash("123456", a), salted_hash("123457", a));
}

TEST(Secrets, DigestComparison) {
  struct kase {
    std::string a, b;
    bool equal;
  };
  // A shared prefix is not enough: abcd and abc differ, while two empty texts are equal.
  const kase cases[] = {
      {"abcd", "abcd", true}, {"abcd", "abce", false}, {"abcd", "abc", false}, {"", "", true}, {"0bcd", "abcd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(digests_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// Only the holder of the secret reads a sealed text back; a wrong secret or an altered text gets
// nothing, and the stored hash of the secret is no key.
TEST(Secrets, SealedTextsOpenOnlyForTheHolder) {
  const std::string secret = random_token();
  const std::string sealed = seal_for_holder(secret, "access refresh");
  EXPECT_EQ(open_sealed(secret, sealed), "access refresh");
  EXPECT_NE(seal_for_holder(secret, "access refresh"), sealed) << "a fresh nonce each time";
  EXPECT_EQ(sealed.find("access"), std::string::npos);
  EXPECT_FALSE(open_sealed(random_token(), sealed));
  EXPECT_FALSE(open_sealed(token_hash(secret), sealed));
  std::string altered = sealed;
  // Picks a replacement that differs from the current last character; always writing '0' would
  // leave a text that already ends in '0' unaltered.
  altered.back() = altered.back() == '0' ? '1' : '0';
  EXPECT_FALSE(open_sealed(secret, altered));
  // Input that is malformed or empty must also come back as no value, without an exception.
  EXPECT_FALSE(open_sealed(secret, "zz"));
  EXPECT_FALSE(open_sealed(secret, ""));
}

}  // namespace
}  // namespace tavelo
