/*
 * Turns JSON requests for phone sign-in into calls on the code and session services. A client asks
 * for a code, trades it for a token pair and later renews that pair; a signed-in user can also set
 * a password. Each handler checks the body's fields before it asks for a connection, so malformed
 * input costs no database work. Failures are passed up as error results.
 */
#include "auth/auth_routes.hpp"

#include <algorithm>

#include "auth/password.hpp"
#include "auth/phone.hpp"
#include "http/client_address.hpp"
#include "http/json_fields.hpp"
#include "users/user.hpp"

namespace tavelo::auth {
namespace {

// Device descriptions are a few short texts (model, system, app version); more is not a device
// description.
constexpr std::size_t max_device_info_entries = 16;
constexpr std::size_t max_device_info_chars = 512;
// The refusal text in verify_otp spells out this number, so the two change together.
constexpr std::size_t otp_code_digits = 6;

// Shared by both sign-in steps, so a number accepted when the code is requested is accepted again
// when it is checked.
result<std::string> phone_field(const nlohmann::json& body) {
  auto phone = http::required_string(body, "phoneNumber");
  if (!phone) return phone;
  if (!is_e164(*phone)) {
    return fail(status::bad_request, "Phone number must be in international format: + and 8 to 15 digits");
  }
  return phone;
}

// expiresIn is a lifetime in seconds, not a point in time.
nlohmann::json tokens_json(const token_pair& pair) {
  return {{"accessToken", pair.access_token},
          {"refreshToken", pair.refresh_token},
          {"expiresIn", pair.access_expires_in_s}};
}

http::handler_result request_otp(otp_service& otp, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto phone = phone_field(*body);
  if (!phone) return std::unexpected(phone.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (auto sent = otp.request_code(**conn, *phone, http::address_bucket(ctx.req.client_address)); !sent) {
    return std::unexpected(sent.error());
  }
  // Says nothing about whether the number has an account: this handler never looks, and the user
  // is found or created in verify_otp.
  return http::json_response(200, {{"message", "Code sent"}});
}

http::handler_result verify_otp(const clock& time, otp_service& otp, session_service& sessions, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto phone = phone_field(*body);
  if (!phone) return std::unexpected(phone.error());
  auto code = http::required_string(*body, "code");
  if (!code) return std::unexpected(code.error());
  // A malformed code such as "12 456" is turned away here and never reaches check_code.
  if (code->size() != otp_code_digits || !std::ranges::all_of(*code, [](char c) { return c >= '0' && c <= '9'; })) {
    return fail(status::bad_request, "Code must be 6 digits");
  }
  auto device = http::optional_flat_strings(*body, "deviceInfo", max_device_info_entries, max_device_info_chars);
  if (!device) return std::unexpected(device.error());
  const std::string device_info = nlohmann::json(*device).dump();

  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // One transaction spans the code check, the user and the session, so a failure in a later step
  // does not use up the code.
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto check = otp.check_code(**conn, *phone, *code);
  // An error means the check could not be made, and nothing is committed; a wrong code arrives as
  // a result with accepted false.
  if (!check) return std::unexpected(check.error());
  if (!check->accepted) {
    // Committed although sign-in is refused: what check_code recorded about the failed try must
    // last, or wrong guesses would leave no trace.
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    return std::unexpected(check->refusal);
  }
  auto user_id = users::ensure_user_for_phone(**conn, *phone, time.now_ms());
  if (!user_id) return std::unexpected(user_id.error());
  auto user = users::load_user(**conn, *user_id);
  if (!user) return std::unexpected(user.error());
  // account_closed answers with an error for a closed account, so !closed means that it is closed.
  // This comes before any session is opened.
  if (auto closed = account_closed(user->status); !closed) {
    // The code stays spent: it was right, only the account is closed.
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    return std::unexpected(closed.error());
  }
  auto pair = sessions.open(**conn, *user_id, device_info);
  if (!pair) return std::unexpected(pair.error());
  // Tokens leave only after the commit, so a client is never handed a session that was not stored.
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());

  auto answer = tokens_json(*pair);
  answer["user"] = users::to_json(*user);
  return http::json_response(200, answer);
}

// The refresh token in the body is the only credential. The answer has the same token fields as
// sign-in, but no user.
http::handler_result refresh(session_service& sessions, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto token = http::required_string(*body, "refreshToken");
  if (!token) return std::unexpected(token.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto pair = sessions.refresh(**conn, *token);
  if (!pair) return std::unexpected(pair.error());
  return http::json_response(200, tokens_json(*pair));
}

// The user comes from the authenticated caller, not from the body, so a request can change only
// its own account's password.
http::handler_result change_password(const clock& time, http::context& ctx, const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto password = http::required_string(*body, "password");
  if (!password) return std::unexpected(password.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (auto stored = set_password(**conn, caller.user_id, *password, time.now_ms()); !stored) {
    return std::unexpected(stored.error());
  }
  return http::json_response(200, {{"message", "Password set"}});
}

}  // namespace

// The handlers keep references to the clock and services, which must outlive the router. The first
// three routes are open because their callers may hold no valid access token yet, or no longer.
void add_auth_routes(http::router& routes, const clock& time, otp_service& otp, session_service& sessions) {
  routes.add_open("POST", "/api/auth/request-otp", [&otp](http::context& ctx) { return request_otp(otp, ctx); });
  routes.add_open("POST", "/api/auth/verify-otp",
                  [&time, &otp, &sessions](http::context& ctx) { return verify_otp(time, otp, sessions, ctx); });
  routes.add_open("POST", "/api/auth/refresh", [&sessions](http::context& ctx) { return refresh(sessions, ctx); });
  routes.add_signed_in("POST", "/api/auth/set-password", [&time](http::context& ctx, const http::principal& caller) {
    return change_password(time, ctx, caller);
  });
}

}  // namespace tavelo::auth
