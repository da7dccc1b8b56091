#pragma once
// Values that cross the database boundary, and typed access to a result row.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavelo::store {

using value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// Optional values bind as NULL when empty.
inline value nullable(const std::optional<std::string>& text) { return text ? value{*text} : value{nullptr}; }
inline value nullable(const std::optional<std::int64_t>& number) { return number ? value{*number} : value{nullptr}; }

class row {
 public:
  explicit row(std::vector<value> columns) : columns_(std::move(columns)) {}

  bool is_null(std::size_t i) const { return std::holds_alternative<std::nullptr_t>(columns_.at(i)); }
  std::int64_t integer(std::size_t i) const;
  double real(std::size_t i) const;
  bool boolean(std::size_t i) const { return integer(i) != 0; }
  std::string text(std::size_t i) const;
  std::optional<std::string> optional_text(std::size_t i) const;
  std::optional<std::int64_t> optional_integer(std::size_t i) const;
  // The columns from `first` on, as a row of their own (a joined record handed on to its module).
  row tail(std::size_t first) const {
    return row(std::vector<value>(columns_.begin() + static_cast<std::ptrdiff_t>(first), columns_.end()));
  }

 private:
  std::vector<value> columns_;
};

struct query_result {
  std::vector<row> rows;
  std::int64_t affected = 0;

  bool empty() const { return rows.empty(); }
  const row& first() const { return rows.front(); }
};

}  // namespace tavelo::store
