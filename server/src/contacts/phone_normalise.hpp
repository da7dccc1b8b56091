#pragma once
// Phone numbers as people type them, turned into E.164, the form sign-in stores.
#include <optional>
#include <string>
#include <string_view>

namespace tavelo::contacts {

// The calling code of a two-letter country (ISO 3166-1 alpha-2, any case); nothing for a country
// we do not know.
std::optional<std::string_view> calling_code(std::string_view country);

// "+" and digits, or nothing when the text is no phone number. A number written with "+" or "00"
// carries its own country; any other is read as a national number of the default country (its
// calling code as calling_code gives it). Blanks, dots, dashes, slashes and brackets are ignored.
std::optional<std::string> normalise_phone(std::string_view typed, std::string_view default_calling_code);

}  // namespace tavelo::contacts
