#pragma once
// Reading comma-separated text as spreadsheets and contact tools write it: fields in double quotes
// may hold commas, line breaks and doubled quotes; lines end in LF or CRLF.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tavelo::contacts {

struct csv_record {
  std::size_t line = 0;  // where the record starts, from 1, as an editor numbers lines
  std::vector<std::string> cells;
};

// Every non-blank record. A quote left open to the end is a 400 naming its line.
result<std::vector<csv_record>> read_csv(std::string_view text, std::size_t max_records);

}  // namespace tavelo::contacts
