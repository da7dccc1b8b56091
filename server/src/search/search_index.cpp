#include "search/search_index.hpp"

#include <string>

#include "search/fold.hpp"

namespace tavelo::search {
namespace {

// A batch is one write transaction: small enough that writers never wait long behind it.
constexpr std::int64_t batch_size = 2000;

constexpr std::string_view anything_queued_sql = "SELECT 1 FROM search_queue LIMIT 1";
// Claiming by deleting first: a write to the same row after this point queues it again, and a
// concurrent refresh waits for this one instead of folding the row twice.
constexpr std::string_view claim_batch_sql =
    "DELETE FROM search_queue WHERE (kind, ref_id) IN (SELECT kind, ref_id FROM search_queue LIMIT $1)"
    " RETURNING kind, ref_id";
// What is searchable of each kind: names, never phone numbers, e-mail addresses or other private fields.
constexpr std::string_view person_text_sql =
    "SELECT COALESCE(first_name, '') || ' ' || COALESCE(last_name, ''), COALESCE(user_name, '') FROM users"
    " WHERE id = $1";
constexpr std::string_view venue_text_sql =
    "SELECT name, COALESCE(city, '') || ' ' || COALESCE(state, '') FROM venues WHERE id = $1";
constexpr std::string_view event_text_sql = "SELECT name, COALESCE(location, '') FROM events WHERE id = $1";
constexpr std::string_view upsert_document_sql =
    "INSERT INTO search_documents (kind, ref_id, name_words, words) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (kind, ref_id) DO UPDATE SET name_words = excluded.name_words, words = excluded.words";
constexpr std::string_view delete_document_sql = "DELETE FROM search_documents WHERE kind = $1 AND ref_id = $2";

std::string_view source_sql(const std::string& kind) {
  if (kind == "person") return person_text_sql;
  if (kind == "venue") return venue_text_sql;
  return event_text_sql;
}

result<void> fold_one(store::connection& conn, const std::string& kind, std::int64_t ref_id) {
  auto source = conn.query(source_sql(kind), {ref_id});
  if (!source) return std::unexpected(source.error());
  if (source->empty()) {
    auto removed = conn.query(delete_document_sql, {kind, ref_id});
    if (!removed) return std::unexpected(removed.error());
    return {};
  }
  const auto& r = source->first();
  // The name ranks; the rest (a user name, a city, a place) only finds.
  const std::string name = fold(r.text(0));
  std::string words = name;
  if (const std::string more = fold(r.text(1)); !more.empty()) words += words.empty() ? more : " " + more;
  auto written = conn.query(upsert_document_sql, {kind, ref_id, name, words});
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace

result<std::int64_t> refresh(store::connection& conn, std::int64_t max_rows) {
  std::int64_t folded = 0;
  while (folded < max_rows) {
    auto queued = conn.query(anything_queued_sql);
    if (!queued) return std::unexpected(queued.error());
    if (queued->empty()) return folded;
    auto tx = store::transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    auto claimed = conn.query(claim_batch_sql, {batch_size});
    if (!claimed) return std::unexpected(claimed.error());
    for (const auto& row : claimed->rows) {
      if (auto done = fold_one(conn, row.text(0), row.integer(1)); !done) return std::unexpected(done.error());
    }
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    folded += static_cast<std::int64_t>(claimed->rows.size());
  }
  return folded;
}

}  // namespace tavelo::search
