#pragma once
#include "http/router.hpp"

namespace tavelo::media {

// GET /media/events/{key}.svg and /media/venues/{key}.svg: the generated flyers and logos, open
// to image tags (no bearer), found by their unguessable key.
void add_media_routes(http::router& routes);

}  // namespace tavelo::media
