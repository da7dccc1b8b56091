/*
 * Gives typed access to a row's columns, converting between the numeric and text alternatives of
 * `value` where the stored type differs from the one asked for.
 */
#include "store/value.hpp"

#include <stdexcept>

namespace tavelo::store {

std::int64_t row::integer(std::size_t i) const {
  const value& v = columns_.at(i);
  if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
  // The cast cuts the fraction toward zero: 2.9 reads as 2 and -2.9 as -2.
  if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return std::stoll(*s);
  throw std::logic_error("column " + std::to_string(i) + " is NULL where an integer was expected");
}

double row::real(std::size_t i) const {
  const value& v = columns_.at(i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return static_cast<double>(*n);
  if (const auto* s = std::get_if<std::string>(&v)) return std::stod(*s);
  throw std::logic_error("column " + std::to_string(i) + " is NULL where a number was expected");
}

std::string row::text(std::size_t i) const {
  const value& v = columns_.at(i);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  // NULL becomes an empty string here, while integer and real throw on it. Use is_null or
  // optional_text where the two must be told apart.
  if (std::holds_alternative<std::nullptr_t>(v)) return {};
  // std::to_string writes six decimals, so 1.5 comes out as "1.500000".
  return std::to_string(std::get<double>(v));
}

std::optional<std::string> row::optional_text(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return text(i);
}

std::optional<std::int64_t> row::optional_integer(std::size_t i) const {
  if (is_null(i)) return std::nullopt;
  return integer(i);
}

}  // namespace tavelo::store
