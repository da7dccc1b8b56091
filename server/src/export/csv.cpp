#include "export/csv.hpp"

#include <cctype>

namespace tavelo::exports {
namespace {

// Long titles make unwieldy file names; the event is still recognisable from the first words.
constexpr std::size_t max_file_title_chars = 60;

bool needs_quotes(std::string_view cell) { return cell.find_first_of(",\"\r\n") != std::string_view::npos; }

}  // namespace

bool starts_like_formula(std::string_view cell) {
  if (cell.empty()) return false;
  switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

void append_cell(std::string& out, std::string_view cell) {
  const bool formula = starts_like_formula(cell);
  if (!formula && !needs_quotes(cell)) {
    out.append(cell);
    return;
  }
  // The apostrophe goes inside the quotes, so that the cell's text, not the CSV syntax, carries it.
  out.push_back('"');
  if (formula) out.push_back('\'');
  for (char c : cell) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_row(std::string& out, std::initializer_list<std::string_view> cells) {
  bool first = true;
  for (auto cell : cells) {
    if (!first) out.push_back(',');
    first = false;
    append_cell(out, cell);
  }
  out.append("\r\n");
}

std::string file_name(std::string_view title, std::string_view suffix) {
  std::string name;
  bool dash = false;
  for (unsigned char c : title) {
    if (name.size() >= max_file_title_chars) break;
    if (std::isalnum(c) || c == '_' || c == '.') {
      if (dash && !name.empty()) name.push_back('-');
      dash = false;
      name.push_back(static_cast<char>(std::tolower(c)));
    } else {
      dash = true;
    }
  }
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  if (name.empty()) name = "export";
  name.append("-").append(suffix).append(".csv");
  return name;
}

}  // namespace tavelo::exports
