#pragma once
// CSV as spreadsheet programs read it: UTF-8, comma-separated, CRLF line ends, a cell quoted when
// it holds a comma, a quote or a line break.
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavelo::exports {

// Spreadsheets run a cell that starts with = + - @ (or a tab or carriage return, which some of
// them skip before looking) as a formula. Such a cell gets a leading apostrophe, which they show
// as text; a name like "=cmd|..." typed by a stranger then stays a name.
bool starts_like_formula(std::string_view cell);

void append_cell(std::string& out, std::string_view cell);
// One line: the cells, separated by commas, ended by CRLF.
void append_row(std::string& out, std::initializer_list<std::string_view> cells);

// Marks the file as UTF-8 for spreadsheet programs that would otherwise guess a legacy code page.
inline constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

// A file name for Content-Disposition: letters, digits and - _ . kept, anything else a dash, never
// empty, with the extension; "Spring Gala / VIP" -> "spring-gala-vip-attendees.csv".
std::string file_name(std::string_view title, std::string_view suffix);

}  // namespace tavelo::exports
