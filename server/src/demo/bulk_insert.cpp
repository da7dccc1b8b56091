/*
 * Collects rows as one flat list of values and sends them as a multi-row INSERT whenever enough
 * have gathered. The caller must end with flush, since destroying the object drops what is
 * pending.
 */
#include "demo/bulk_insert.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavelo::demo {
namespace {

// Below both SQLite's (32,766) and PostgreSQL's (65,535) limits on parameters per statement.
constexpr std::size_t max_parameters = 30'000;
// Past a few hundred rows a longer statement saves nothing measurable.
constexpr std::size_t max_rows_per_statement = 500;

}  // namespace

// 12 columns allow 500 rows a statement, 100 columns only 300. The column count must not be zero,
// as it divides here.
bulk_insert::bulk_insert(store::connection& conn, std::string target, std::size_t columns)
    : conn_(conn),
      target_(std::move(target)),
      columns_(columns),
      rows_per_statement_(std::min(max_rows_per_statement, max_parameters / columns)),
      full_statement_(statement(rows_per_statement_)) {
  pending_.reserve(rows_per_statement_ * columns_);
}

// Two rows of two columns give "($1,$2),($3,$4)".
std::string bulk_insert::statement(std::size_t rows) const {
  std::string sql = fmt::format("INSERT INTO {} VALUES ", target_);
  std::size_t n = 1;
  for (std::size_t r = 0; r < rows; ++r) {
    sql += r ? ",(" : "(";
    for (std::size_t c = 0; c < columns_; ++c) sql += (c ? ",$" : "$") + std::to_string(n++);
    sql += ')';
  }
  return sql;
}

// The row must have exactly columns_ values; nothing checks it, and one missing value would shift
// the rows after it.
result<void> bulk_insert::add(std::vector<store::value> row) {
  std::ranges::move(row, std::back_inserter(pending_));
  if (pending_.size() < rows_per_statement_ * columns_) return {};
  return flush();
}

result<void> bulk_insert::flush() {
  if (pending_.empty()) return {};
  const std::size_t rows = pending_.size() / columns_;
  result<store::query_result> done;
  if (rows == rows_per_statement_) {
    done = conn_.query(full_statement_, pending_);
  } else {
    done = conn_.query(statement(rows), pending_);
  }
  if (!done) return std::unexpected(done.error());
  written_ += rows;
  pending_.clear();
  return {};
}

}  // namespace tavelo::demo
