/*
 * Joins the stored base, a fixed path and the caller's key, id or token into one absolute address.
 * Arguments go in as given, without percent-encoding, so they must already fit a URL. The base
 * must be set first: while it is empty, results start at the slash.
 */
#include "media/public_urls.hpp"

#include <fmt/format.h>

namespace tavelo::media {

std::string public_urls::event_flyer(std::string_view media_key) const {
  return fmt::format("{}/media/events/{}.svg", base_, media_key);
}

std::string public_urls::venue_logo(std::string_view media_key) const {
  return fmt::format("{}/media/venues/{}.svg", base_, media_key);
}

std::string public_urls::upload_address(std::string_view file_id, std::string_view token) const {
  return fmt::format("{}/api/uploads/{}?token={}", base_, file_id, token);
}

std::string public_urls::export_address(std::string_view ticket_id, std::string_view token) const {
  return fmt::format("{}/api/exports/{}?token={}", base_, ticket_id, token);
}

std::string public_urls::uploaded_file(std::string_view storage_key) const {
  return fmt::format("{}/media/uploads/{}", base_, storage_key);
}

}  // namespace tavelo::media
