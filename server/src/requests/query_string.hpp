#pragma once
// Reading a request's query string: form-encoded ("+" is a blank), names matched exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "http/message.hpp"

namespace tavelo::requests {

// The decoded value of the first parameter of that name; nothing when absent.
std::optional<std::string> query_param(const http::request& req, std::string_view name);

// A whole number within [min, max]; the fallback when absent or empty; 400 naming it otherwise.
result<std::int64_t> query_integer(const http::request& req, std::string_view name, std::int64_t fallback,
                                   std::int64_t min, std::int64_t max);

// A path segment that names a record. Anything but a positive number is a 404, like an id that
// does not exist, so that probing reveals nothing.
result<std::int64_t> path_id(std::string_view segment, std::string_view what);

// A LIKE pattern that finds the search text anywhere in a lower-case column, with "%", "_" and
// "\" escaped (the query says ESCAPE '\').
std::string like_pattern(std::string_view search);

// The pattern a trigram index reads: the search with every character that LIKE would treat
// specially ("%", "_" and the escape "\") read as "any one character". It may match more rows than
// the search means; the exact like_pattern beside it removes those.
std::string index_pattern(std::string_view search);

}  // namespace tavelo::requests
