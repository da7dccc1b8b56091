#pragma once
#include "http/router.hpp"

namespace tavelo::notifications {

// GET /api/notifications?page&limit, GET /api/notifications/unread-count,
// PATCH /api/notifications/{notificationId}/read, POST /api/notifications/read-all.
void add_notification_routes(http::router& routes);

}  // namespace tavelo::notifications
