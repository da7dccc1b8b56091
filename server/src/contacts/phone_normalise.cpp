#include "contacts/phone_normalise.hpp"

#include <array>
#include <cctype>
#include <utility>

#include "auth/phone.hpp"

namespace tavelo::contacts {
namespace {

// The countries organisers' lists come from most; an unknown country is refused by name rather
// than guessed, so no number is stored under the wrong country.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> calling_codes{{
    {"US", "1"},  {"CA", "1"},  {"GB", "44"}, {"IE", "353"}, {"DE", "49"}, {"FR", "33"}, {"ES", "34"}, {"IT", "39"},
    {"NL", "31"}, {"BE", "32"}, {"CH", "41"}, {"AT", "43"},  {"SE", "46"}, {"NO", "47"}, {"DK", "45"}, {"PT", "351"},
    {"PL", "48"}, {"AU", "61"}, {"NZ", "64"}, {"MX", "52"},  {"BR", "55"}, {"IN", "91"}, {"JP", "81"}, {"ZA", "27"},
}};

// North American numbers are ten digits after the country code 1; elsewhere national numbers
// start with a trunk prefix 0 that the international form drops.
constexpr std::string_view north_america = "1";
constexpr std::size_t north_american_digits = 10;

bool is_separator(char c) { return c == ' ' || c == '.' || c == '-' || c == '/' || c == '(' || c == ')' || c == '\t'; }

}  // namespace

std::optional<std::string_view> calling_code(std::string_view country) {
  if (country.size() != 2) return std::nullopt;
  const char upper[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(country[0]))),
                         static_cast<char>(std::toupper(static_cast<unsigned char>(country[1])))};
  for (const auto& [name, code] : calling_codes) {
    if (name == std::string_view(upper, 2)) return code;
  }
  return std::nullopt;
}

std::optional<std::string> normalise_phone(std::string_view typed, std::string_view default_calling_code) {
  std::string digits;
  bool international = false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c == '+' && digits.empty() && !international) {
      international = true;
    } else if (!is_separator(c)) {
      return std::nullopt;
    }
  }
  if (!international && digits.starts_with("00")) {
    international = true;
    digits.erase(0, 2);
  }
  std::string e164 = "+";
  if (international) {
    e164 += digits;
  } else if (default_calling_code == north_america) {
    if (digits.size() == north_american_digits + 1 && digits.front() == '1') digits.erase(0, 1);
    if (digits.size() != north_american_digits) return std::nullopt;
    e164 += north_america;
    e164 += digits;
  } else {
    if (digits.starts_with('0')) digits.erase(0, 1);
    e164 += default_calling_code;
    e164 += digits;
  }
  if (!auth::is_e164(e164)) return std::nullopt;
  return e164;
}

}  // namespace tavelo::contacts
