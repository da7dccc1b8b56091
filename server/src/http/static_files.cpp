/*
 * Answers GET requests outside /api from a directory on disk. The constructor fixes root_ in
 * canonical form; serve resolves each request path against it, compares the two, and reads the
 * file whole into the response body. A path that leaves the root or a file that cannot be opened
 * gives a 404 response, whereas an empty optional means the request belongs to some other handler.
 */
#include "http/static_files.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tavelo::http {
namespace {

std::string_view content_type_for(const std::filesystem::path& file) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".webp", "image/webp"},
      {".map", "application/json"},
  };
  // The comparison is case-sensitive, so photo.PNG falls through to application/octet-stream.
  auto ext = file.extension().string();
  for (const auto& [suffix, type] : types) {
    if (ext == suffix) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

static_files::static_files(std::filesystem::path root) : root_(std::filesystem::weakly_canonical(root)) {}

std::optional<response> static_files::serve(const request& req) const {
  std::string_view path = req.path();
  if (req.method != "GET" || path.starts_with("/api/") || path == "/api") return std::nullopt;

  std::filesystem::path relative = path == "/" ? "index.html" : std::string(path.substr(1));
  std::error_code ec;
  // An extra leading slash, as in //etc/hosts, leaves an absolute path after substr(1), and
  // operator/ then discards root_; the comparison below is what turns it away.
  auto file = std::filesystem::weakly_canonical(root_ / relative, ec);
  // Anything that resolves outside the root (.., symlinks) is treated as missing.
  auto [root_end, file_it] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
  // Whole path components are compared, so with root /srv/web the file /srv/web2/a.js differs at
  // web2 and counts as outside.
  bool inside = !ec && root_end == root_.end();
  if (inside && std::filesystem::is_directory(file, ec)) file /= "index.html";

  response res;
  std::optional<std::string> body = inside ? read_file(file) : std::nullopt;
  if (body) {
    res.content_type = content_type_for(file);
  } else {
    res.status = 404;
    file = root_ / "404.html";
    body = read_file(file);
    res.content_type = body ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
    if (!body) body = "Not found";
  }
  res.body = std::move(*body);
  return res;
}

}  // namespace tavelo::http
