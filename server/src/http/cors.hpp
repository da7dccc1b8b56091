#pragma once
// Cross-origin rules: the desktop origin is always allowed, others only when configured.
#include <string>
#include <vector>

#include "http/message.hpp"

namespace tavelo::http {

class cors_policy {
 public:
  explicit cors_policy(std::vector<std::string> extra_origins);

  bool allows(std::string_view origin) const;
  bool is_preflight(const request& req) const;
  response preflight(const request& req) const;
  // Adds the allow-origin header for an allowed origin; every answer varies by Origin.
  void decorate(const request& req, response& res) const;

 private:
  std::vector<std::string> origins_;
};

}  // namespace tavelo::http
