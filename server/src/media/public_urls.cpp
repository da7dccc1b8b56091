#include "media/public_urls.hpp"

#include <fmt/format.h>

namespace tavelo::media {

std::string public_urls::event_flyer(std::string_view media_key) const {
  return fmt::format("{}/media/events/{}.svg", base_, media_key);
}

std::string public_urls::venue_logo(std::string_view media_key) const {
  return fmt::format("{}/media/venues/{}.svg", base_, media_key);
}

}  // namespace tavelo::media
