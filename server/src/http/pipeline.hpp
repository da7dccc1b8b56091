#pragma once
// What every request passes through: request id, CORS, routing (404/405), the bearer check,
// the handler, the interface files, and the access log. A request that may carry a large body
// passes the routing and the bearer check once more before its body is read.
#include <atomic>
#include <chrono>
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

  // Asked once the header of a request that may carry more than the JSON routes' body limit is
  // read, before any of its body: the answer to send instead of reading the body (401 for a route
  // of signed-in callers without a valid bearer token; 404 or 405 when no route takes it), or
  // nothing when the body may be read. `head` has no body yet.
  std::optional<response> answer_before_body(request head);

 private:
  void find_client(request& req) const;
  response dispatch(const request& req);
  result<principal> check_bearer(context& ctx) const;
  // Decorates, numbers and logs an answer.
  response finish(const request& req, response res, std::chrono::steady_clock::time_point started);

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
