/*
 * Implements lookups on requests, lazy borrowing of the database connection, and the JSON
 * conversions at both ends of a handler. A context borrows at most one lease, which both
 * connection methods share. Errors become responses through a single function, and
 * parse_json_object checks a body's structure while it is being parsed.
 */
#include "http/message.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tavelo::http {
bool iequals(std::string_view a, std::string_view b) {
  // The unsigned char parameters matter: tolower is undefined for negative values, which plain
  // char can hold.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view request::path() const {
  std::string_view t = target;
  // Without a '?' find gives npos and the whole target is kept. The view points into target and is
  // valid only as long as that is.
  return t.substr(0, t.find('?'));
}

std::string_view request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The first match wins when a header is repeated; a caller that needs all the values must walk
    // headers itself.
    if (iequals(key, name)) return value;
  }
  return {};
}

std::string_view context::param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

result<store::connection*> context::connection_outside_snapshot() {
  if (!lease) {
    auto borrowed = db->acquire();
    if (!borrowed) return std::unexpected(borrowed.error());
    lease.emplace(std::move(*borrowed));
  }
  return &**lease;
}

result<store::connection*> context::connection() {
  auto conn = connection_outside_snapshot();
  if (!conn) return conn;
  // Runs even when the lease was borrowed earlier, which is how the snapshot gets opened after
  // connection_outside_snapshot was used first.
  if (auto snapshot = (*conn)->begin_read(); !snapshot) return std::unexpected(snapshot.error());
  return conn;
}

response json_response(int status, const nlohmann::json& body) {
  response out;
  out.status = status;
  // The replace handler swaps invalid UTF-8 for a replacement character, where the default would
  // throw while an answer is being built.
  out.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return out;
}

response error_response(const error& failure) {
  // The enum value is sent as the HTTP status, so each status enumerator must equal its code.
  auto out = json_response(static_cast<int>(failure.code), {{"message", failure.message}});
  out.log_detail = failure.detail;
  return out;
}

response error_response(status code, std::string message) {
  return error_response(error{code, std::move(message), {}});
}

result<nlohmann::json> parse_json_object(const request& req) {
  if (req.body.empty()) return fail(status::bad_request, "Request body must be a JSON object");
  using event = nlohmann::json::parse_event_t;
  bool too_deep = false;
  // Keys seen per open object, to notice a key given twice: parsers disagree on which copy wins,
  // so such a body means different things to different readers.
  std::vector<std::size_t> keys_seen;
  bool duplicate_key = false;
  auto watch = [&](int depth, event e, nlohmann::json& parsed) {
    // Returning false discards a value but does not stop the parser, so the flags keep the first
    // finding. A syntax error further on still throws and is reported instead.
    if (too_deep || duplicate_key) return false;
    switch (e) {
      case event::object_start:
      // With a cap of 32, the 32nd nested container has depth 31 and passes; the next one, at
      // depth 32, is refused.
      case event::array_start:
        // depth counts the containers around this one; the body's own object is at depth 0.
        if (depth >= max_json_depth) {
          too_deep = true;
          return false;
        }
        if (e == event::object_start) keys_seen.push_back(0);
        return true;
      case event::key:
        if (!keys_seen.empty()) ++keys_seen.back();
        return true;
      case event::object_end:
        if (!keys_seen.empty()) {
          // The object keeps one entry per distinct key, so {"a":1,"a":2} has counted 2 keys
          // against a size of 1.
          duplicate_key = keys_seen.back() != parsed.size();
          keys_seen.pop_back();
        }
        return !duplicate_key;
      default:
        return true;
    }
  };
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(req.body, watch);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser reports through exceptions only; the position is what helps the caller.
    return fail(status::bad_request, fmt::format("Malformed JSON in request body at byte {}", e.byte));
  } catch (const nlohmann::json::exception&) {
    return fail(status::bad_request, "A number in the request body is out of range");
  }
  // The flags come before the is_object test, since a discarded body is no object and would get
  // the wrong message.
  if (too_deep) {
    return fail(status::bad_request,
                fmt::format("JSON in request body is nested deeper than {} levels", max_json_depth));
  }
  if (duplicate_key) return fail(status::bad_request, "JSON in request body names the same key twice");
  if (!parsed.is_object()) return fail(status::bad_request, "Request body must be a JSON object");
  return parsed;
}

}  // namespace tavelo::http
