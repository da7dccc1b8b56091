#pragma once
#include <string_view>

namespace tavelo::auth {

// E.164 as we accept it: "+" followed by 8 to 15 digits, the first not 0, nothing else.
bool is_e164(std::string_view number);

}  // namespace tavelo::auth
