#include "auth/auth_routes.hpp"

#include <algorithm>

#include "auth/password.hpp"
#include "auth/phone.hpp"
#include "http/json_fields.hpp"
#include "users/user.hpp"

namespace tavelo::auth {
namespace {

// Device descriptions are a few short texts; more is not a device description.
constexpr std::size_t max_device_info_bytes = 4096;
constexpr std::size_t otp_code_digits = 6;

result<std::string> phone_field(const nlohmann::json& body) {
  auto phone = http::required_string(body, "phoneNumber");
  if (!phone) return phone;
  if (!is_e164(*phone)) {
    return fail(status::bad_request, "Phone number must be in international format: + and 8 to 15 digits");
  }
  return phone;
}

nlohmann::json tokens_json(const token_pair& pair) {
  return {{"accessToken", pair.access_token},
          {"refreshToken", pair.refresh_token},
          {"expiresIn", pair.access_expires_in_s}};
}

http::response request_otp(otp_service& otp, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return http::error_response(body.error());
  auto phone = phone_field(*body);
  if (!phone) return http::error_response(phone.error());
  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  if (auto sent = otp.request_code(**conn, *phone, ctx.req.client_address); !sent) {
    return http::error_response(sent.error());
  }
  return http::json_response(200, {{"message", "Code sent"}});
}

http::response verify_otp(const clock& time, otp_service& otp, session_service& sessions, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return http::error_response(body.error());
  auto phone = phone_field(*body);
  if (!phone) return http::error_response(phone.error());
  auto code = http::required_string(*body, "code");
  if (!code) return http::error_response(code.error());
  if (code->size() != otp_code_digits || !std::ranges::all_of(*code, [](char c) { return c >= '0' && c <= '9'; })) {
    return http::error_response(status::bad_request, "Code must be 6 digits");
  }
  auto device = http::optional_object(*body, "deviceInfo");
  if (!device) return http::error_response(device.error());
  std::string device_info = device->value_or(nlohmann::json::object()).dump();
  if (device_info.size() > max_device_info_bytes) {
    return http::error_response(status::bad_request, "Field 'deviceInfo' is too large");
  }

  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  if (auto verified = otp.verify_code(**conn, *phone, *code); !verified) return http::error_response(verified.error());

  auto tx = store::transaction::begin(**conn);
  if (!tx) return http::error_response(tx.error());
  auto user_id = users::ensure_user_for_phone(**conn, *phone, time.now_ms());
  if (!user_id) return http::error_response(user_id.error());
  auto pair = sessions.open(**conn, *user_id, device_info);
  if (!pair) return http::error_response(pair.error());
  auto user = users::load_user(**conn, *user_id);
  if (!user) return http::error_response(user.error());
  if (auto committed = tx->commit(); !committed) return http::error_response(committed.error());

  auto answer = tokens_json(*pair);
  answer["user"] = users::to_json(*user);
  return http::json_response(200, answer);
}

http::response refresh(session_service& sessions, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return http::error_response(body.error());
  auto token = http::required_string(*body, "refreshToken");
  if (!token) return http::error_response(token.error());
  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  auto pair = sessions.refresh(**conn, *token);
  if (!pair) return http::error_response(pair.error());
  return http::json_response(200, tokens_json(*pair));
}

http::response change_password(const clock& time, http::context& ctx) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return http::error_response(body.error());
  auto password = http::required_string(*body, "password");
  if (!password) return http::error_response(password.error());
  auto conn = ctx.connection();
  if (!conn) return http::error_response(conn.error());
  if (auto stored = set_password(**conn, ctx.caller->user_id, *password, time.now_ms()); !stored) {
    return http::error_response(stored.error());
  }
  return http::json_response(200, {{"message", "Password set"}});
}

}  // namespace

void add_auth_routes(http::router& routes, const clock& time, otp_service& otp, session_service& sessions) {
  using http::access;
  routes.add("POST", "/api/auth/request-otp", access::open, [&otp](http::context& ctx) { return request_otp(otp, ctx); });
  routes.add("POST", "/api/auth/verify-otp", access::open, [&time, &otp, &sessions](http::context& ctx) {
    return verify_otp(time, otp, sessions, ctx);
  });
  routes.add("POST", "/api/auth/refresh", access::open,
             [&sessions](http::context& ctx) { return refresh(sessions, ctx); });
  routes.add("POST", "/api/auth/set-password", access::signed_in,
             [&time](http::context& ctx) { return change_password(time, ctx); });
}

}  // namespace tavelo::auth
