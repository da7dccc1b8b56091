#include "releases/release_folder.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/stable_hash.hpp"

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
constexpr int full_rollout_percent = 100;
constexpr std::size_t min_installation_id_length = 8;
constexpr std::size_t max_installation_id_length = 64;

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

// Notes, date and roll-out from the release's details file; the archive's time when it gives no
// date, everyone when it names no percentage. A percentage outside 0..100 is a typing slip the
// feed cannot guess the meaning of, so such a release is held back (0) rather than sent to all.
void read_details(const fs::path& dir, published_release& release, fs::file_time_type archive_time) {
  release.pub_date = rfc3339(archive_time);
  auto text = read_small_file(dir / fmt::format("{}{}.json", archive_prefix, release.version.text), max_details_bytes);
  if (!text) return;
  auto details = nlohmann::json::parse(*text, nullptr, false);
  if (!details.is_object()) return;
  if (auto notes = details.find("notes"); notes != details.end() && notes->is_string()) release.notes = *notes;
  if (auto date = details.find("pub_date"); date != details.end() && date->is_string()) release.pub_date = *date;
  if (auto rollout = details.find("rollout_percent"); rollout != details.end()) {
    bool usable = rollout->is_number_integer() && *rollout >= 0 && *rollout <= full_rollout_percent;
    release.rollout_percent = usable ? rollout->get<int>() : 0;
  }
}

bool reaches(const published_release& release, std::string_view installation_id) {
  if (release.rollout_percent >= full_rollout_percent) return true;
  if (installation_id.empty()) return false;
  return rollout_bucket(installation_id, release.version.text) < release.rollout_percent;
}

}  // namespace

int rollout_bucket(std::string_view installation_id, std::string_view version) {
  return static_cast<int>(stable_hash(fmt::format("{}/{}", installation_id, version)) % 100);
}

bool valid_installation_id(std::string_view id) {
  return id.size() >= min_installation_id_length && id.size() <= max_installation_id_length &&
         std::ranges::all_of(id, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
         });
}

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

result<std::optional<published_release>> release_folder::newest(std::string_view target, std::string_view arch,
                                                                std::string_view installation_id) const {
  std::error_code ec;
  fs::directory_iterator it(dir_, ec);
  if (ec) return fail(status::internal, "The release folder cannot be read", dir_.string() + ": " + ec.message());
  struct candidate {
    archive_name_parts parts;
    std::string name;
    fs::file_time_type time;
  };
  std::vector<candidate> candidates;
  for (const auto& entry : it) {
    if (!entry.is_regular_file(ec)) continue;
    auto name = entry.path().filename().string();
    auto parts = parse_archive_name(name);
    if (!parts || parts->target != target || parts->arch != arch) continue;
    candidates.push_back({std::move(*parts), std::move(name), entry.last_write_time(ec)});
  }
  std::ranges::sort(candidates,
                    [](const candidate& a, const candidate& b) { return a.parts.version > b.parts.version; });
  // Newest first: the first that is published and reaches this installation is the one offered.
  for (auto& c : candidates) {
    auto signature = read_small_file(dir_ / (c.name + std::string(signature_suffix)), max_signature_bytes);
    if (!signature) continue;  // not published yet (or its signature is missing): not offered
    published_release release{std::move(c.parts.version), std::move(c.name), std::move(*signature), {}, {}};
    read_details(dir_, release, c.time);
    if (reaches(release, installation_id)) return std::optional<published_release>(std::move(release));
  }
  return std::optional<published_release>();
}

std::optional<fs::path> release_folder::archive(std::string_view name) const {
  if (!parse_archive_name(name)) return std::nullopt;
  auto path = dir_ / std::string(name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

}  // namespace tavelo::releases
