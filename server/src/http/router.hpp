#pragma once
// Routes by method and path pattern; "{name}" matches one path segment.
#include <functional>
#include <string>
#include <vector>

#include "http/message.hpp"

namespace tavelo::http {

using handler = std::function<response(context&)>;

enum class access { open, signed_in };

class router {
 public:
  void add(std::string method, std::string pattern, access needs, handler fn);

  struct match {
    const handler* fn = nullptr;
    access needs = access::open;
    std::vector<std::pair<std::string, std::string>> params;
    std::string allowed_methods;  // filled when the path exists under other methods
  };
  // fn is null for an unknown path (allowed_methods empty) or a wrong method (allowed_methods set).
  match find(std::string_view method, std::string_view path) const;

 private:
  struct route {
    std::string method;
    std::vector<std::string> segments;
    access needs;
    handler fn;
  };
  std::vector<route> routes_;
};

}  // namespace tavelo::http
