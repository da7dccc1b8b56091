#include "auth/phone.hpp"

#include <algorithm>

namespace tavelo::auth {
namespace {

// E.164 caps numbers at 15 digits; below 8 no real subscriber number exists.
constexpr std::size_t min_digits = 8;
constexpr std::size_t max_digits = 15;

}  // namespace

bool is_e164(std::string_view number) {
  if (number.empty() || number.front() != '+') return false;
  auto digits = number.substr(1);
  // Country codes never start with 0, so "+0..." would be a second spelling of some number.
  return digits.size() >= min_digits && digits.size() <= max_digits && digits.front() != '0' &&
         std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace tavelo::auth
