#pragma once
// The releases a maintainer published: a folder that scripts/package.sh fills with, per release
// and platform, "tavelo-VERSION-TARGET-ARCH.tar.gz", its minisign signature beside it (".minisig")
// and optionally "tavelo-VERSION.json" ({"notes": ..., "pub_date": ..., "rollout_percent": N}).
// The folder is read on each request, so publishing is copying files in (archive first, signature
// last), and widening a staged roll-out is editing its percentage.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "versions/semantic_version.hpp"

namespace tavelo::releases {

struct published_release {
  versions::semantic_version version;
  std::string archive_name;  // a file name inside the folder, never a path
  std::string signature;     // the .minisig file's text
  std::string notes;
  std::string pub_date;  // RFC 3339
  int rollout_percent = 100;
};

// An installation's place in a staged roll-out: 0..99, stable for the same installation and
// release, and independent between releases, so each release starts with another share of
// installations. A release at N percent reaches the installations placed below N, so raising the
// percentage only ever adds installations.
int rollout_bucket(std::string_view installation_id, std::string_view version);

// The id an installation sends with its checks: 8 to 64 letters, digits or dashes.
bool valid_installation_id(std::string_view id);

class release_folder {
 public:
  explicit release_folder(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The newest complete release (archive and signature) for a platform that this installation is
  // in the roll-out of, if any. A check without an installation id gets fully rolled-out releases.
  result<std::optional<published_release>> newest(std::string_view target, std::string_view arch,
                                                  std::string_view installation_id = {}) const;
  // The archive of that name when the folder holds it as a published release archive.
  std::optional<std::filesystem::path> archive(std::string_view name) const;

 private:
  std::filesystem::path dir_;
};

// "tavelo-1.2.3-linux-x86_64.tar.gz" -> version, target, arch; nothing for other names.
struct archive_name_parts {
  versions::semantic_version version;
  std::string target;
  std::string arch;
};
std::optional<archive_name_parts> parse_archive_name(std::string_view name);

}  // namespace tavelo::releases
