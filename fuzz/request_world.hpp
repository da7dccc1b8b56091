#pragma once
// The service as the request fuzzer meets it: a fresh SQLite database in a temporary folder, every
// route of the real service, a built-interface folder for the static files, and two signed-in
// people whose events, attendee and paid event let each write route reach its database work.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "analytics/view_recorder.hpp"
#include "auth/otp.hpp"
#include "auth/sessions.hpp"
#include "core/clock.hpp"
#include "http/pipeline.hpp"
#include "media/public_urls.hpp"
#include "orders/payment_gateway.hpp"
#include "sms/sms_sender.hpp"
#include "store/database.hpp"
#include "uploads/folder_storage.hpp"
#include "uploads/upload_service.hpp"

namespace tavelo::fuzz {

// Time moves only when told, so that every input meets the same throttle windows and lifetimes.
class stepping_clock final : public clock {
 public:
  explicit stepping_clock(std::int64_t start_ms) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_; }
  void advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_;
};

class request_world {
 public:
  // Throws when the world cannot be built: that is a broken harness, not a finding.
  request_world();
  ~request_world();
  request_world(const request_world&) = delete;
  request_world& operator=(const request_world&) = delete;

  // One request as the network layer would hand it over. Time moves a second per request, and the
  // organiser's bearer token is added unless the request brings its own Authorization header.
  http::response handle(http::request req);

  // A file beside the interface folder (and reachable through a symbolic link inside it) that no
  // request may ever read.
  const std::string& secret_text() const { return secret_text_; }

 private:
  std::string sign_in(const std::string& phone);
  void renew_when_old();
  http::response must(http::request req, int expected_status);

  std::filesystem::path dir_;
  std::string secret_text_;
  stepping_clock time_;
  std::unique_ptr<store::database> db_;
  std::unique_ptr<sms::sms_sender> sms_;
  auth::otp_service otp_;
  auth::session_service sessions_;
  media::public_urls urls_;
  analytics::view_recorder views_;
  std::unique_ptr<uploads::folder_storage> storage_;
  std::unique_ptr<uploads::upload_service> uploads_;
  std::unique_ptr<orders::payment_gateway> card_payments_;
  std::unique_ptr<http::pipeline> pipeline_;
  std::string organiser_bearer_;
  std::int64_t bearer_issued_at_ = 0;
};

}  // namespace tavelo::fuzz
