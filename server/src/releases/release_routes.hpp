#pragma once
// The desktop update feed: GET /api/desktop/updates/{target}/{arch}/{current_version} answers 204
// when no newer release is published, else the release manifest; the archives it names are served
// from /api/desktop/releases/{file} with byte ranges, so an interrupted download resumes.
#include "http/router.hpp"
#include "media/public_urls.hpp"
#include "releases/release_folder.hpp"

namespace tavelo::releases {

// The bundle kind a release archive installs: an install directory packed as a tar archive. The
// manifest names the archive under the platform key with and without it.
inline constexpr std::string_view bundle_kind = "tar";

// Without a folder every check answers 204.
void add_release_routes(http::router& routes, const release_folder* folder, const media::public_urls& urls);

}  // namespace tavelo::releases
