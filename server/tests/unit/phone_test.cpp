#include <gtest/gtest.h>

#include "auth/phone.hpp"

namespace tavelo::auth {
namespace {

TEST(Phone, E164Shape) {
  struct kase {
    const char* number;
    bool valid;
  };
  const kase cases[] = {
      {"+15550100100", true},       {"+12345678", true},  // 8 digits, the shortest accepted
      {"+1234567", false},                                // 7 digits
      {"+123456789012345", true},                         // 15 digits, the E.164 maximum
      {"+1234567890123456", false},                       // 16 digits
      {"15550100100", false},                             // no plus
      {"+1 555 010 0100", false},                         // separators
      {"+1555010010a", false},      {"++15550100100", false}, {"", false}, {"+", false},
      {"+4915550100100\n", false},  {"+015550100100", false},  // no country code starts with 0
      {"+0015550100100", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_e164(c.number), c.valid) << '"' << c.number << '"';
}

}  // namespace
}  // namespace tavelo::auth
