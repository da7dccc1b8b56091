#pragma once
// Routes by method and path pattern; "{name}" matches one path segment.
#include <functional>
#include <string>
#include <vector>

#include "http/message.hpp"

namespace tavelo::http {

// Handlers answer a response or an error; the pipeline turns errors into the one error answer and
// its log line. Signed-in handlers are handed the caller the bearer check found.
using handler_result = result<response>;
using open_handler = std::function<handler_result(context&)>;
using signed_in_handler = std::function<handler_result(context&, const principal&)>;
// For an open route that takes large bodies: refuses a request from its header alone (an upload
// address whose token is wrong, used or expired), so that nobody without the right to send a body
// gets it read. The handler still checks everything again with the body.
using head_check = std::function<result<void>(context&)>;

enum class access { open, signed_in };

class router {
 public:
  void add_open(std::string method, std::string pattern, open_handler fn, head_check before_body = {});
  void add_signed_in(std::string method, std::string pattern, signed_in_handler fn);

  struct route {
    std::string method;
    std::vector<std::string> segments;
    access needs;
    open_handler open;
    signed_in_handler signed_in;
    head_check before_body;
  };
  struct match {
    const route* found = nullptr;
    std::vector<std::pair<std::string, std::string>> params;
    std::string allowed_methods;  // filled when the path exists under other methods
  };
  // found is null for an unknown path (allowed_methods empty) or a wrong method (allowed_methods set).
  match find(std::string_view method, std::string_view path) const;

 private:
  std::vector<route> routes_;
};

}  // namespace tavelo::http
