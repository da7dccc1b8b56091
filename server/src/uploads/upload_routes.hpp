#pragma once
#include "http/router.hpp"
#include "uploads/upload_service.hpp"

namespace tavelo::uploads {

// POST /api/users/avatar/presigned-url and /api/users/avatar/confirm (the avatar);
// POST /api/uploads/presigned-url and /api/uploads/confirm (post pictures);
// PUT /api/uploads/{fileId}?token=... (the bytes; the token is the credential, no bearer);
// GET /media/uploads/{key} (kept pictures, open to image tags).
void add_upload_routes(http::router& routes, upload_service& uploads);

}  // namespace tavelo::uploads
