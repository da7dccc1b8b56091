/*
 * Turns an endpoint template into an address and the JSON answer into an offer of an update.
 * read_manifest runs its checks in a fixed order: shape, nesting depth, version, date, then
 * whether the version is newer, and only after that does it look for an archive. A problem comes
 * back as text in the expected's error, while an empty optional means there is nothing newer.
 * Nothing is kept between calls.
 */
#include "updater/release_manifest.hpp"

#include <array>
#include <cctype>

namespace tavelo::updater {
namespace {

// A manifest is a handful of fields; anything deeper is not one and is not walked.
constexpr int max_manifest_depth = 8;

// The search resumes behind the inserted text, so a value that itself contains the pattern is not
// expanded again. The pattern must not be empty, as an empty one matches everywhere and the loop
// would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Percent-encodings are case-insensitive: %7b and %7B are the same brace.
void replace_encoded(std::string& text, std::string_view name, std::string_view value) {
  // Matches are looked up in a lower-case copy, which keeps the case of the rest of the address.
  // Lowering works byte by byte, so offsets are the same in both strings.
  std::string lower = text;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string needle = "%7b%7b" + std::string(name) + "%7d%7d";
  // Going from right to left leaves the offsets of earlier matches unchanged. A match at 0 must
  // end the loop, since at - 1 would wrap round to a search of the whole string.
  for (auto at = lower.rfind(needle); at != std::string::npos;
       at = at == 0 ? std::string::npos : lower.rfind(needle, at - 1)) {
    text.replace(at, needle.size(), value);
    // The copy gets the same edit, or its offsets would drift from those of the text.
    lower.replace(at, needle.size(), value);
  }
}

// The manifest itself is depth 0, `platforms` 1, one platform's entry 2 and its url 3. A value at
// depth 8 still passes and one at depth 9 fails, even a plain number. The limit also bounds this
// recursion.
bool depth_within(const nlohmann::json& value, int depth) {
  if (depth > max_manifest_depth) return false;
  if (!value.is_structured()) return true;
  for (const auto& item : value) {
    if (!depth_within(item, depth + 1)) return false;
  }
  return true;
}

bool two_digits(std::string_view s, std::size_t at) {
  return at + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) &&
         std::isdigit(static_cast<unsigned char>(s[at + 1]));
}

// RFC 3339 date-time: 2026-12-01T10:00:00[.fraction](Z|+hh:mm|-hh:mm), with field ranges checked.
bool is_rfc3339(std::string_view s) {
  // The shortest valid form has 19 characters up to the seconds and a one-letter zone.
  if (s.size() < 20) return false;
  // Offsets 0 and 2 together cover the four digits of the year. This has to come before field(),
  // which does arithmetic on the characters unchecked.
  for (std::size_t at : {0u, 2u, 5u, 8u, 11u, 14u, 17u}) {
    if (!two_digits(s, at)) return false;
  }
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' || s[16] != ':') {
    return false;
  }
  auto field = [&](std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  // Each field is checked by itself, without regard to the length of the month. Second 60 is let
  // through for leap seconds.
  if (field(5) < 1 || field(5) > 12 || field(8) < 1 || field(8) > 31 || field(11) > 23 || field(14) > 59 ||
      field(17) > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    ++at;
    std::size_t digits = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at, ++digits;
    if (digits == 0) return false;
  }
  // The zone is everything that is left, so trailing text after it makes the date invalid.
  // "+05:30" has the six characters the numeric form needs.
  std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && two_digits(zone, 1) && zone[3] == ':' &&
         two_digits(zone, 4) && (zone[1] - '0') * 10 + (zone[2] - '0') <= 23 &&
         (zone[4] - '0') * 10 + (zone[5] - '0') <= 59;
}

// A missing field, a null and a value of another type all give nothing; an empty string counts as
// set.
std::optional<std::string> text_field(const nlohmann::json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

struct archive_choice {
  std::string url;
  std::string signature;
};

std::expected<archive_choice, std::string> choose_archive(const nlohmann::json& manifest, const running_build& build) {
  auto platforms = manifest.find("platforms");
  // Without `platforms`, or with it null, the manifest describes a single archive by its top-level
  // url and signature.
  if (platforms == manifest.end() || platforms->is_null()) {
    auto url = text_field(manifest, "url");
    if (!url) return std::unexpected("the `url` field was not set on the updater response");
    auto signature = text_field(manifest, "signature");
    if (!signature) return std::unexpected("the `signature` field was not set on the updater response");
    return archive_choice{*url, *signature};
  }
  if (!platforms->is_object()) return std::unexpected("the `platforms` field of the updater response is not an object");
  std::string plain_key = build.target + "-" + build.arch;
  std::vector<std::string> keys;
  // The most specific key is tried first: "linux-x86_64-tar", then "linux-x86_64".
  if (!build.bundle_kind.empty()) keys.push_back(plain_key + "-" + build.bundle_kind);
  keys.push_back(plain_key);
  for (const auto& key : keys) {
    auto entry = platforms->find(key);
    if (entry == platforms->end() || !entry->is_object()) continue;
    auto url = text_field(*entry, "url");
    auto signature = text_field(*entry, "signature");
    // Both values must come from the same entry, because a signature fits one archive only. An
    // entry lacking either is passed over for the next key.
    if (url && signature) return archive_choice{*url, *signature};
  }
  return std::unexpected("the platform `" + keys.front() + "` was not found on the response `platforms` object");
}

}  // namespace

std::string expand_endpoint(std::string_view endpoint_template, const running_build& build) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> values = {
      {{"target", build.target}, {"arch", build.arch}, {"current_version", build.version}}};
  std::string out(endpoint_template);
  for (const auto& [name, value] : values) {
    // Values go in as they are, without percent-encoding, in both forms of the placeholder.
    replace_all(out, "{{" + std::string(name) + "}}", value);
    replace_encoded(out, name, value);
  }
  return out;
}

std::expected<std::optional<release_update>, std::string> read_manifest(std::string_view body,
                                                                        const running_build& build) {
  // The false turns parse exceptions off; bad JSON then yields a discarded value.
  auto manifest = nlohmann::json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object())
    return std::unexpected("the updater response is not a JSON object");
  if (!depth_within(manifest, 0)) return std::unexpected("the updater response is nested too deeply");
  auto version_text = text_field(manifest, "version");
  if (!version_text) return std::unexpected("the `version` field was not set on the updater response");
  auto version = versions::parse_semantic_version(*version_text);
  if (!version) return std::unexpected("the updater response's version is not a semantic version: " + *version_text);
  release_update update;
  // The date may be absent or null, but a malformed one rejects the whole manifest, even when its
  // version is not newer.
  if (auto it = manifest.find("pub_date"); it != manifest.end() && !it->is_null()) {
    if (!it->is_string() || !is_rfc3339(it->get<std::string>())) {
      return std::unexpected("the `pub_date` of the updater response is not an RFC 3339 date");
    }
    update.pub_date = it->get<std::string>();
  }
  update.notes = text_field(manifest, "notes").value_or("");
  auto current = versions::parse_semantic_version(build.version);
  if (!current) return std::unexpected("the running version is not a semantic version: " + build.version);
  // An equal or older version is no update. This comes before the choice of archive, so such a
  // manifest need not list one for this platform.
  if (!(*version > *current)) return std::optional<release_update>();
  auto archive = choose_archive(manifest, build);
  if (!archive) return std::unexpected(archive.error());
  update.version = std::move(*version);
  update.url = std::move(archive->url);
  update.signature = std::move(archive->signature);
  // Moved last, as the steps above still read from the manifest; the strings they took are copies.
  update.raw = std::move(manifest);
  return std::optional<release_update>(std::move(update));
}

}  // namespace tavelo::updater
