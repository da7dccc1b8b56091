/*
 * Splits comma-separated text into records in one pass, with a flag for being inside quotes.
 * Characters gather in a cell, cells in the current record, and end_record moves finished records
 * to the output. An error discards everything read so far.
 */
#include "contacts/csv_records.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavelo::contacts {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Cells holding only spaces or tabs count as blank, so a row of bare commas is dropped too.
bool is_blank(const csv_record& r) {
  return std::ranges::all_of(r.cells,
                             [](const std::string& c) { return c.find_first_not_of(" \t") == std::string::npos; });
}

}  // namespace

result<std::vector<csv_record>> read_csv(std::string_view text, std::size_t max_records) {
  // Spreadsheet programs often save UTF-8 with a byte-order mark; it is not part of the first cell.
  if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
  std::vector<csv_record> out;
  csv_record current{1, {}};
  std::string cell;
  std::size_t line = 1;
  bool quoted = false;
  std::size_t quote_line = 0;
  // Reads line by reference, so callers must advance it first for the next record to start with
  // the right number.
  auto end_record = [&]() -> result<void> {
    current.cells.push_back(std::move(cell));
    cell.clear();
    if (!is_blank(current)) {
      // Tested before adding, so exactly max_records records pass and blank ones never count.
      if (out.size() == max_records) {
        return fail(status::payload_too_large,
                    fmt::format("The file has more than {} contacts; split it into smaller files", max_records));
      }
      out.push_back(std::move(current));
    }
    current = csv_record{line, {}};
    return {};
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Inside quotes, "" stands for one quote and the second is skipped: "b,""c""" reads as
        // b,"c".
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        cell.push_back(c);
      }
    } else if (c == '"' && cell.empty()) {
      // Only a quote at the start of a cell opens quoting; in 5" pipe it stays an ordinary
      // character.
      quoted = true;
      quote_line = line;
    } else if (c == ',') {
      current.cells.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      if (auto ok = end_record(); !ok) return std::unexpected(ok.error());
    } else {
      cell.push_back(c);
    }
  }
  // Names the opening line, since line has by now run on to the end of the text.
  if (quoted) return fail(status::bad_request, fmt::format("Line {}: a quoted field is never closed", quote_line));
  // Takes a last record without a line break; after a final break this one is blank and dropped.
  if (auto ok = end_record(); !ok) return std::unexpected(ok.error());
  return out;
}

}  // namespace tavelo::contacts
