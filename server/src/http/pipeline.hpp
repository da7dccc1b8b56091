#pragma once
// What every request passes through: request id, CORS, routing (404/405), the bearer check,
// the handler, the interface files, and the access log.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "http/client_address.hpp"
#include "http/cors.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"

namespace tavelo::http {

// Answers who holds a bearer token, reading through the request's connection.
using authenticator = std::function<result<principal>(context& ctx, std::string_view bearer_token)>;

class pipeline {
 public:
  pipeline(store::database& db, router routes, cors_policy cors, authenticator auth, std::optional<static_files> ui,
           trusted_proxies proxies = {});

  // The request's client_address is the peer on entry and the client (through trusted proxies) after.
  response handle(request req);

 private:
  response dispatch(const request& req);

  store::database& db_;
  router routes_;
  cors_policy cors_;
  authenticator auth_;
  std::optional<static_files> ui_;
  trusted_proxies proxies_;
  std::string id_prefix_;
  std::atomic<std::uint64_t> next_id_{1};
};

}  // namespace tavelo::http
