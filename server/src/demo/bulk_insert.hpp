#pragma once
// Many rows into one table with multi-row INSERT statements: seeding millions of rows one
// statement at a time would spend its time in statement overhead.
#include <cstddef>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::demo {

class bulk_insert {
 public:
  // `target` is "table (column, ...)" with `columns` columns.
  bulk_insert(store::connection& conn, std::string target, std::size_t columns);

  result<void> add(std::vector<store::value> row);
  result<void> flush();
  std::size_t rows_written() const { return written_; }

 private:
  std::string statement(std::size_t rows) const;

  store::connection& conn_;
  std::string target_;
  std::size_t columns_;
  std::size_t rows_per_statement_;
  std::string full_statement_;  // kept alive: the statement cache knows a query by its text's address
  std::vector<store::value> pending_;
  std::size_t written_ = 0;
};

}  // namespace tavelo::demo
