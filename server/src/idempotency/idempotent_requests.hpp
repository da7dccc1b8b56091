#pragma once
// The Idempotency-Key header: one key means one request. The first request with a key is carried
// out and its answer kept with a fingerprint of the request (method, path, canonical body); a
// retry with the same key receives exactly that answer, status included, without running again;
// the same key with any other request is refused with 409. A request that fails leaves no trace,
// so it can be retried with its key. Keys belong to the caller: two users never share one.
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "http/message.hpp"
#include "http/router.hpp"
#include "store/database.hpp"

namespace tavelo::idempotency {

struct keyed_request {
  std::int64_t user_id = 0;
  std::string key;
  std::string fingerprint;
};

// The request's key and fingerprint; nothing without the header; 400 for a malformed key.
result<std::optional<keyed_request>> read_key(const http::request& req, std::int64_t user_id);

// The answer already given to this key, without claiming it: for a route that must call out to
// another service before its write transaction. 409 when the key came with another request.
result<std::optional<http::response>> earlier_answer(store::connection& conn, const keyed_request& request);

// Inside the write transaction, before the change: claims the key for this request, or answers
// the first answer given to it. A concurrent first request holds the key's row until it ends, so
// this waits and then sees its answer (or, when it failed, claims the key itself).
result<std::optional<http::response>> claim(store::connection& conn, const keyed_request& request, std::int64_t now_ms);

// Inside the same transaction, after the change: keeps the answer for retries.
result<void> remember(store::connection& conn, const keyed_request& request, const http::response& answer);

// One write transaction around `change`, once per key: with a key, a retry is answered from the
// first run. `change(conn)` answers the response (a committed outcome, whatever its status) or an
// error (nothing is committed and the key stays free).
template <class Change>
http::handler_result run_once(http::context& ctx, const std::optional<keyed_request>& key, std::int64_t now_ms,
                              Change&& change) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  if (key) {
    auto earlier = claim(**conn, *key, now_ms);
    if (!earlier) return std::unexpected(earlier.error());
    if (*earlier) return std::move(**earlier);
  }
  http::handler_result answer = change(**conn);
  if (!answer) return answer;
  if (key) {
    if (auto kept = remember(**conn, *key, *answer); !kept) return std::unexpected(kept.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return answer;
}

}  // namespace tavelo::idempotency
