#include "app/health_routes.hpp"

namespace tavelo::app {

void add_health_routes(http::router& routes) {
  routes.add("GET", "/api/health", http::access::open,
             [](http::context&) { return http::json_response(200, {{"status", "ok"}}); });
}

}  // namespace tavelo::app
