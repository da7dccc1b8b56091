#pragma once
// One-time sign-in codes: issued by SMS under throttling, checked with a limit on wrong attempts.
#include <string>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "sms/sms_sender.hpp"
#include "store/database.hpp"

namespace tavelo::auth {

class otp_service {
 public:
  otp_service(const clock& time, sms::sms_sender& sms) : time_(time), sms_(sms) {}

  // Sends a fresh code; older pending codes of the number stop working.
  result<void> request_code(store::connection& conn, const std::string& phone_number,
                            const std::string& client_address);

  // Inside the caller's write transaction: spends the code when it matches, or counts a wrong
  // attempt and answers why the code was refused. The caller commits in both cases (a wrong attempt
  // must count) and, on a match, signs the user in within the same transaction, so that a failure
  // there leaves the code unspent.
  struct code_check {
    bool accepted = false;
    error refusal;
  };
  result<code_check> check_code(store::connection& conn, const std::string& phone_number, const std::string& code);

 private:
  const clock& time_;
  sms::sms_sender& sms_;
};

}  // namespace tavelo::auth
