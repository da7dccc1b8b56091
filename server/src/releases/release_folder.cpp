#include "releases/release_folder.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tavelo::releases {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view archive_prefix = "tavelo-";
constexpr std::string_view archive_suffix = ".tar.gz";
constexpr std::string_view signature_suffix = ".minisig";
// A minisign signature file is four short lines; notes are a paragraph or two. Anything larger is
// not what the release script writes and is not read.
constexpr std::uintmax_t max_signature_bytes = 4096;
constexpr std::uintmax_t max_details_bytes = 64 * 1024;

bool platform_word(std::string_view s) {
  return !s.empty() &&
         std::ranges::all_of(s, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::optional<std::string> read_small_file(const fs::path& path, std::uintmax_t limit) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string rfc3339(fs::file_time_type when) {
  auto utc = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(when));
  std::time_t seconds = std::chrono::system_clock::to_time_t(utc);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[sizeof "2026-12-01T10:00:00Z"];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Notes and date from the release's details file; the archive's time when it gives no date.
void read_details(const fs::path& dir, published_release& release, fs::file_time_type archive_time) {
  release.pub_date = rfc3339(archive_time);
  auto text = read_small_file(dir / fmt::format("{}{}.json", archive_prefix, release.version.text), max_details_bytes);
  if (!text) return;
  auto details = nlohmann::json::parse(*text, nullptr, false);
  if (!details.is_object()) return;
  if (auto notes = details.find("notes"); notes != details.end() && notes->is_string()) release.notes = *notes;
  if (auto date = details.find("pub_date"); date != details.end() && date->is_string()) release.pub_date = *date;
}

}  // namespace

std::optional<archive_name_parts> parse_archive_name(std::string_view name) {
  if (!name.starts_with(archive_prefix) || !name.ends_with(archive_suffix)) return std::nullopt;
  name.remove_prefix(archive_prefix.size());
  name.remove_suffix(archive_suffix.size());
  auto arch_at = name.rfind('-');
  if (arch_at == std::string_view::npos) return std::nullopt;
  auto target_at = name.rfind('-', arch_at - 1);
  if (arch_at == 0 || target_at == std::string_view::npos) return std::nullopt;
  auto arch = name.substr(arch_at + 1);
  auto target = name.substr(target_at + 1, arch_at - target_at - 1);
  auto version = versions::parse_semantic_version(name.substr(0, target_at));
  // The version as written must be the canonical one, so that the details file is found by it.
  if (!platform_word(target) || !platform_word(arch) || !version || name.starts_with('v')) return std::nullopt;
  return archive_name_parts{*version, std::string(target), std::string(arch)};
}

result<std::optional<published_release>> release_folder::newest(std::string_view target, std::string_view arch) const {
  std::error_code ec;
  fs::directory_iterator it(dir_, ec);
  if (ec) return fail(status::internal, "The release folder cannot be read", dir_.string() + ": " + ec.message());
  std::optional<published_release> best;
  fs::file_time_type best_time;
  for (const auto& entry : it) {
    if (!entry.is_regular_file(ec)) continue;
    auto name = entry.path().filename().string();
    auto parts = parse_archive_name(name);
    if (!parts || parts->target != target || parts->arch != arch) continue;
    if (best && !(parts->version > best->version)) continue;
    auto signature = read_small_file(dir_ / (name + std::string(signature_suffix)), max_signature_bytes);
    if (!signature) continue;  // not published yet (or its signature is missing): not offered
    best = published_release{std::move(parts->version), name, std::move(*signature), {}, {}};
    best_time = entry.last_write_time(ec);
  }
  if (best) read_details(dir_, *best, best_time);
  return best;
}

std::optional<fs::path> release_folder::archive(std::string_view name) const {
  if (!parse_archive_name(name)) return std::nullopt;
  auto path = dir_ / std::string(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

}  // namespace tavelo::releases
