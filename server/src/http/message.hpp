#pragma once
// Requests and responses as the router and the handlers see them, free of any networking library.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::http {

using header_list = std::vector<std::pair<std::string, std::string>>;

// ASCII comparison without regard to case, as header names compare.
bool iequals(std::string_view a, std::string_view b);

struct request {
  std::string method;
  std::string target;  // path and query string as received
  header_list headers;
  std::string body;
  std::string client_address;

  std::string_view path() const;
  // Header lookup without regard to case; empty when absent.
  std::string_view header(std::string_view name) const;
};

// A body too large to hold at once, made piece by piece while it is sent: `next` runs on a worker
// thread between writes and answers the next piece, or nothing at the end. A failure after the
// status line has gone out can only cut the connection before the last chunk, so the client sees
// an unfinished transfer, never a complete-looking one.
class body_stream {
 public:
  virtual ~body_stream() = default;
  virtual result<std::optional<std::string>> next() = 0;
};

struct response {
  int status = 200;
  header_list headers;
  std::string body;
  std::string content_type = "application/json";
  // When set, the body is sent chunked from this stream and `body` is ignored.
  std::shared_ptr<body_stream> stream;
  // Why the request failed, for the log line only; never sent.
  std::string log_detail;
};

response json_response(int status, const nlohmann::json& body);
response error_response(const error& failure);
response error_response(status code, std::string message);

// The signed-in caller, as the bearer check found it.
struct principal {
  std::int64_t user_id = 0;
  std::int64_t session_id = 0;
  // The caller's users row as the bearer check read it in the same statement (columns as
  // TAVELO_USER_COLUMNS), when the check read it.
  std::optional<store::row> account;
};

struct context {
  const request& req;
  std::vector<std::pair<std::string, std::string>> params;  // path parameters by name
  store::database* db = nullptr;
  std::optional<store::lease> lease;

  std::string_view param(std::string_view name) const;
  // The request's one database connection, borrowed on first use and returned after the answer.
  // Reads before any write transaction share one snapshot.
  result<store::connection*> connection();
  // The same connection without opening the snapshot: for the bearer check, whose one statement
  // then costs no transaction around it (the handler's reads open the snapshot after it).
  result<store::connection*> connection_outside_snapshot();
};

// Our bodies nest three or four levels; the cap keeps every later walk over a parsed tree (copy,
// dump, destruction) far from the end of a worker's stack.
constexpr int max_json_depth = 32;

// Body of a JSON request: an object, or a 400 naming what is wrong with it (malformed, nested
// deeper than max_json_depth, or a key given twice in one object).
result<nlohmann::json> parse_json_object(const request& req);

}  // namespace tavelo::http
