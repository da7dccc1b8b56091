/*
 * Puts HTTP in front of the upload service: handlers read the request's fields, ask for a database
 * connection where one is needed, call the service and turn its result into JSON or picture bytes.
 * A client first asks for an address, then PUTs the bytes there, then confirms by fileId. The
 * first and last steps need a signed-in caller, while the PUT carries a token in its query
 * instead. Errors are passed on as they came, so the service decides their status and wording.
 */
#include "uploads/upload_routes.hpp"

#include <fmt/format.h>

#include "calendar/civil_time.hpp"
#include "http/json_fields.hpp"
#include "requests/query_string.hpp"
#include "text/utf8.hpp"
#include "uploads/storage_keys.hpp"

namespace tavelo::uploads {
namespace {

// No file system allows longer names; the name is only checked, never used.
constexpr std::size_t max_file_name_chars = 255;
// Keys are never reused for other content, so a picture may be cached for good.
constexpr std::string_view immutable_cache = "public, max-age=31536000, immutable";

// Both fields are required, though only contentType is returned; it is not compared with the known
// picture types here.
result<std::string> read_media_type(const nlohmann::json& body) {
  auto type = http::required_string(body, "contentType");
  if (!type) return std::unexpected(type.error());
  auto name = http::required_string(body, "fileName");
  if (!name) return std::unexpected(name.error());
  // Counted in characters, not bytes: 255 two-byte letters pass although they take 510 bytes.
  if (text::char_count(*name) > max_file_name_chars) {
    return fail(status::bad_request, fmt::format("'fileName' must be at most {} characters", max_file_name_chars));
  }
  return *type;
}

// The fields are checked before a connection is asked for, so a malformed request is answered
// without one.
http::handler_result issue(upload_service& uploads, upload_purpose purpose, http::context& ctx,
                           const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto type = read_media_type(*body);
  if (!type) return std::unexpected(type.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto ticket = uploads.issue(**conn, caller.user_id, purpose, *type);
  if (!ticket) return std::unexpected(ticket.error());
  return http::json_response(200, {{"fileId", ticket->file_id},
                                   {"presignedUrl", ticket->address},
                                   {"method", "PUT"},
                                   {"expiresAt", calendar::iso_utc(ticket->expires_at)},
                                   {"maxBytes", ticket->max_bytes}});
}

// Answers the picture, not a response, because the two confirm routes shape their JSON
// differently. The purpose comes from the route and never from the body: a post picture's fileId
// sent to the avatar route is reported as not found.
result<confirmed_picture> confirm(upload_service& uploads, upload_purpose purpose, http::context& ctx,
                                  const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto file_id = http::required_string(*body, "fileId");
  if (!file_id) return std::unexpected(file_id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  return uploads.confirm(**conn, caller.user_id, purpose, *file_id);
}

http::handler_result receive(upload_service& uploads, http::context& ctx) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // A missing token goes to the service as empty text, so there is no separate answer for it here.
  std::string token = requests::query_param(ctx.req, "token").value_or("");
  auto received = uploads.receive(**conn, ctx.param("fileId"), token, ctx.req.header("Content-Type"), ctx.req.body);
  if (!received) return std::unexpected(received.error());
  return http::json_response(200, {{"fileId", received->file_id}, {"received", true}, {"bytes", received->bytes}});
}

http::handler_result serve(upload_service& uploads, http::context& ctx) {
  const std::string_view key = ctx.param("key");
  // Checked before storage is asked, so a key ending in .upload gets a 404 even while its bytes
  // are stored.
  auto media_type = servable_media_type(key);
  if (!media_type) return fail(status::not_found, "No such picture");
  auto found = uploads.storage().get(key);
  if (!found) return std::unexpected(found.error());
  http::response out;
  out.body = std::move(found->bytes);
  // Derived from the key's extension, not from the content type kept with the object: a .png key
  // is sent as image/png.
  out.content_type = std::string(*media_type);
  out.headers.emplace_back("Cache-Control", std::string(immutable_cache));
  // Makes browsers keep to the type above instead of guessing one from the bytes.
  out.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return out;
}

}  // namespace

// The handlers keep a reference to the service, so it must outlive the router.
void add_upload_routes(http::router& routes, upload_service& uploads) {
  for (auto [prefix, purpose] :
       {std::pair{"/api/users/avatar", upload_purpose::avatar}, std::pair{"/api/uploads", upload_purpose::post}}) {
    // The purpose is captured by value because the loop's pair is gone by the time a request
    // arrives.
    routes.add_signed_in("POST", std::string(prefix) + "/presigned-url",
                         [&uploads, purpose](http::context& ctx, const http::principal& caller) {
                           return issue(uploads, purpose, ctx, caller);
                         });
  }
  routes.add_signed_in("POST", "/api/users/avatar/confirm",
                       [&uploads](http::context& ctx, const http::principal& caller) -> http::handler_result {
                         auto picture = confirm(uploads, upload_purpose::avatar, ctx, caller);
                         if (!picture) return std::unexpected(picture.error());
                         return http::json_response(
                             200, {{"avatar", {{"url", picture->url}, {"thumbnailUrl", picture->thumbnail_url}}}});
                       });
  routes.add_signed_in("POST", "/api/uploads/confirm",
                       [&uploads](http::context& ctx, const http::principal& caller) -> http::handler_result {
                         auto picture = confirm(uploads, upload_purpose::post, ctx, caller);
                         if (!picture) return std::unexpected(picture.error());
                         return http::json_response(200, {{"fileId", picture->file_id},
                                                          {"type", "image"},
                                                          {"url", picture->url},
                                                          {"thumbnailUrl", picture->thumbnail_url}});
                       });
  // The second function puts the same fileId, token and Content-Type to the service as receive
  // does, but not the body, so its answer does not depend on the bytes.
  routes.add_open(
      "PUT", "/api/uploads/{fileId}", [&uploads](http::context& ctx) { return receive(uploads, ctx); },
      [&uploads](http::context& ctx) -> result<void> {
        auto conn = ctx.connection();
        if (!conn) return std::unexpected(conn.error());
        return uploads.check_address(**conn, ctx.param("fileId"), requests::query_param(ctx.req, "token").value_or(""),
                                     ctx.req.header("Content-Type"));
      });
  // No sign-in is asked for: whoever has a picture's key can load it.
  routes.add_open("GET", "/media/uploads/{key}", [&uploads](http::context& ctx) { return serve(uploads, ctx); });
}

}  // namespace tavelo::uploads
