// Whole requests through the real pipeline: routing, CORS, the bearer check, every route's body
// and query decoding, and the handlers' database work on SQLite.
//
// Input: "METHOD TARGET\n", then header lines "Name: value" up to an empty line, then the body.
// Inputs the network layer would refuse before the pipeline (bad method or target characters,
// oversized headers or bodies) are skipped, so every finding is reachable over the wire.
//
// Properties: no status of 500 or more, a JSON body whenever the answer says JSON, and never the
// private file beside the interface folder as an answer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "request_world.hpp"

namespace {

using tavelo::http::request;

// The network layer's limits (server/src/http/server.cpp).
constexpr std::size_t max_body_bytes = 1024 * 1024;
constexpr std::size_t max_header_bytes = 16 * 1024;
// A fresh database now and then keeps the tables, and so the speed, from growing without bound.
constexpr std::uint64_t inputs_per_world = 20'000;

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").contains(c);
}

bool is_target_char(char c) {
  auto b = static_cast<unsigned char>(c);
  return b > 0x20 && b != 0x7f;
}

bool is_value_char(char c) {
  auto b = static_cast<unsigned char>(c);
  return b == '\t' || (b >= 0x20 && b != 0x7f);
}

template <class Pred>
bool all_of(std::string_view text, Pred pred) {
  for (char c : text) {
    if (!pred(c)) return false;
  }
  return true;
}

std::string_view next_line(std::string_view& rest) {
  auto end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<request> decode(std::string_view input) {
  std::string_view rest = input;
  std::string_view line = next_line(rest);
  auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view method = line.substr(0, space);
  std::string_view target = line.substr(space + 1);
  if (method.empty() || !all_of(method, is_token_char)) return std::nullopt;
  if (!target.starts_with('/') || !all_of(target, is_target_char)) return std::nullopt;

  request req;
  req.method = method;
  req.target = target;
  std::size_t header_bytes = line.size();
  while (!rest.empty()) {
    std::string_view header = next_line(rest);
    if (header.empty()) break;
    header_bytes += header.size();
    auto colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view name = header.substr(0, colon);
    std::string_view value = header.substr(colon + 1);
    while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
    while (value.ends_with(' ') || value.ends_with('\t')) value.remove_suffix(1);
    if (!all_of(name, is_token_char) || !all_of(value, is_value_char)) return std::nullopt;
    req.headers.emplace_back(name, value);
  }
  if (header_bytes > max_header_bytes || rest.size() > max_body_bytes) return std::nullopt;
  req.body = rest;
  return req;
}

std::unique_ptr<tavelo::fuzz::request_world> world;
std::uint64_t inputs_in_world = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto req = decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!req) return -1;  // not reachable over the wire: keep it out of the corpus
  if (!world || inputs_in_world >= inputs_per_world) {
    world.reset();
    world = std::make_unique<tavelo::fuzz::request_world>();
    inputs_in_world = 0;
  }
  ++inputs_in_world;
  const std::string said = req->method + " " + req->target;

  auto res = world->handle(std::move(*req));
  tavelo::fuzz::expect(res.status >= 100 && res.status < 500, "the service answers below 500",
                       said + " -> " + std::to_string(res.status) + " " + res.body);
  if (res.content_type.starts_with("application/json")) {
    tavelo::fuzz::expect(nlohmann::json::accept(res.body), "a JSON answer parses as JSON", said + " -> " + res.body);
  }
  // Whole-body equality: a request may well put the same words into an event name that answers echo.
  tavelo::fuzz::expect(res.body != world->secret_text(), "no request reads outside the interface folder", said);
  return 0;
}
