#include "navigation_policy.hpp"

#include <algorithm>
#include <array>

#include "url_origin.hpp"

namespace tavelo {
namespace {

constexpr std::array<std::string_view, 4> external_schemes{"http", "https", "mailto", "tel"};

}  // namespace

bool is_external_link(std::string_view url) {
  auto scheme = url_scheme(url);
  if (!scheme) return false;
  if (std::ranges::find(external_schemes, *scheme) == external_schemes.end()) return false;
  // A web address must name a host the system's browser can reach; mailto: and tel: have none.
  return *scheme == "mailto" || *scheme == "tel" || parse_url_origin(url).has_value();
}

navigation_verdict decide_navigation(const app_config& config, const navigation_request& request) {
  bool own = is_local_content(config, request.url);
  // Only our own content runs in the window, frames included: a frame from elsewhere would see
  // the command channel, which the engine offers to every frame of the page. The app has one
  // window, so its own pages never open a second one.
  if (own) return request.target == navigation_target::frame ? navigation_verdict::load : navigation_verdict::refuse;
  // A script alone must not be able to start other programs.
  if (request.user_gesture && is_external_link(request.url)) return navigation_verdict::open_outside;
  return navigation_verdict::refuse;
}

}  // namespace tavelo
