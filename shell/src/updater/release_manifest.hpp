#pragma once
// The update endpoint's address and answer: template expansion, the release manifest, and the
// choice of the archive for the running platform.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "versions/semantic_version.hpp"

namespace tavelo::updater {

// What the running build is, as the endpoint and the platform keys name it.
struct running_build {
  std::string target;       // "linux"
  std::string arch;         // "x86_64"
  std::string version;      // "1.0.0"
  std::string bundle_kind;  // "tar"; empty when the build does not know how it was packaged
};

// Replaces {{target}}, {{arch}} and {{current_version}}, in plain form and with the braces
// percent-encoded (%7B%7B ... %7D%7D, either case), so that templates survive URL normalisation.
std::string expand_endpoint(std::string_view endpoint_template, const running_build& build);

struct release_update {
  versions::semantic_version version;
  std::string notes;
  std::string pub_date;
  std::string url;
  std::string signature;  // base64 of the .minisig file's text
  nlohmann::json raw;
};

// The update a manifest offers the running build, nothing when its version is not newer, or why
// the answer is unusable.
std::expected<std::optional<release_update>, std::string> read_manifest(std::string_view body,
                                                                        const running_build& build);

}  // namespace tavelo::updater
