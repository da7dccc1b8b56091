/*
 * Answers the health check with a fixed 200, without looking at the request.
 */
#include "app/health_routes.hpp"

namespace tavelo::app {

void add_health_routes(http::router& routes) {
  routes.add_open("GET", "/api/health", [](http::context&) { return http::json_response(200, {{"status", "ok"}}); });
}

}  // namespace tavelo::app
