#include "idempotency/idempotent_requests.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/secrets.hpp"

namespace tavelo::idempotency {
namespace {

constexpr std::string_view key_header = "Idempotency-Key";
// Clients send a UUID or similar; 255 characters leave room for any scheme of theirs.
constexpr std::size_t max_key_chars = 255;

// A concurrent first request with the key holds the row's unique entry until it ends; the insert
// waits for it and then inserts nothing when it committed.
constexpr std::string_view claim_sql =
    "INSERT INTO idempotent_requests (user_id, idempotency_key, fingerprint, created_at) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (user_id, idempotency_key) DO NOTHING RETURNING user_id";
constexpr std::string_view earlier_sql =
    "SELECT fingerprint, answer_status, answer_body FROM idempotent_requests"
    " WHERE user_id = $1 AND idempotency_key = $2";
constexpr std::string_view remember_sql =
    "UPDATE idempotent_requests SET answer_status = $3, answer_body = $4 WHERE user_id = $1 AND idempotency_key = $2";

// The body as its parsed value prints it: key order and spacing do not make another request.
result<std::string> canonical_body(const http::request& req) {
  if (req.body.empty()) return std::string();
  auto parsed = http::parse_json_object(req);
  if (!parsed) return std::unexpected(parsed.error());
  return parsed->dump();
}

}  // namespace

result<std::optional<keyed_request>> read_key(const http::request& req, std::int64_t user_id) {
  const std::string_view key = req.header(key_header);
  if (key.empty()) return std::nullopt;
  if (key.size() > max_key_chars || std::any_of(key.begin(), key.end(), [](char c) { return c < 0x21 || c > 0x7e; })) {
    return fail(status::bad_request,
                fmt::format("The Idempotency-Key header must be 1 to {} visible characters", max_key_chars));
  }
  auto body = canonical_body(req);
  if (!body) return std::unexpected(body.error());
  const std::string request_text = fmt::format("{}\n{}\n{}", req.method, req.path(), *body);
  return keyed_request{user_id, std::string(key), token_hash(request_text)};
}

result<std::optional<http::response>> earlier_answer(store::connection& conn, const keyed_request& request) {
  auto earlier = conn.query(earlier_sql, {request.user_id, request.key});
  if (!earlier) return std::unexpected(earlier.error());
  if (earlier->empty()) return std::nullopt;
  const auto& row = earlier->first();
  if (!digests_equal(row.text(0), request.fingerprint)) {
    return fail(status::conflict,
                "This Idempotency-Key was already used for a different request; send a new key for a new request");
  }
  // Written in the transaction that claimed the key, so a committed row always holds its answer.
  if (row.integer(1) == 0) return std::unexpected(hidden_error(status::internal, "idempotency key without an answer"));
  http::response replay;
  replay.status = static_cast<int>(row.integer(1));
  replay.body = row.text(2);
  return replay;
}

result<std::optional<http::response>> claim(store::connection& conn, const keyed_request& request,
                                            std::int64_t now_ms) {
  auto claimed = conn.query(claim_sql, {request.user_id, request.key, request.fingerprint, now_ms});
  if (!claimed) return std::unexpected(claimed.error());
  if (!claimed->empty()) return std::nullopt;
  auto earlier = earlier_answer(conn, request);
  if (!earlier) return std::unexpected(earlier.error());
  if (!*earlier) return std::unexpected(hidden_error(status::internal, "idempotency key conflict without a row"));
  return earlier;
}

result<void> remember(store::connection& conn, const keyed_request& request, const http::response& answer) {
  auto kept = conn.query(remember_sql, {request.user_id, request.key, std::int64_t{answer.status}, answer.body});
  if (!kept) return std::unexpected(kept.error());
  return {};
}

}  // namespace tavelo::idempotency
