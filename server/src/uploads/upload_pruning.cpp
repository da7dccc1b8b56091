#include "uploads/upload_pruning.hpp"

#include <fmt/format.h>

#include "uploads/upload_rules.hpp"

namespace tavelo::uploads {
namespace {

// Rows per statement, so that no delete holds its locks for long.
constexpr std::int64_t batch_rows = 200;

// The rows go first and their files after: a row that names a missing file would be worse than
// a file no row names. DELETE ... RETURNING hands each row to one instance only.
constexpr std::string_view abandoned_sql =
    "DELETE FROM uploads WHERE id IN (SELECT id FROM uploads"
    " WHERE state IN ('pending', 'received', 'checking', 'rejected') AND updated_at < $1 LIMIT $2)"
    " RETURNING received_key, kept_key, thumbnail_key";
constexpr std::string_view unclaimed_sql =
    "DELETE FROM uploads WHERE id IN (SELECT id FROM uploads"
    " WHERE state = 'confirmed' AND purpose = 'post' AND updated_at < $1 LIMIT $2)"
    " RETURNING received_key, kept_key, thumbnail_key";

struct prune_step {
  std::string_view sql;
  std::int64_t older_than_ms;
};
constexpr prune_step steps[] = {
    {abandoned_sql, abandoned_upload_retention_ms},
    {unclaimed_sql, unclaimed_post_picture_retention_ms},
};

}  // namespace

result<std::int64_t> prune_abandoned_uploads(store::database& db, object_storage& storage, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  std::int64_t removed = 0;
  for (const auto& step : steps) {
    for (;;) {
      auto gone = (*conn)->query(step.sql, {now_ms - step.older_than_ms, batch_rows});
      if (!gone) return std::unexpected(gone.error());
      for (const auto& r : gone->rows) {
        for (std::size_t i = 0; i < 3; ++i) {
          if (r.is_null(i)) continue;
          if (auto ok = storage.remove(r.text(i)); !ok) {
            fmt::print(stderr, "warning: could not remove stored file {}: {}\n", r.text(i), describe(ok.error()));
          }
        }
      }
      removed += static_cast<std::int64_t>(gone->rows.size());
      if (static_cast<std::int64_t>(gone->rows.size()) < batch_rows) break;
    }
  }
  return removed;
}

}  // namespace tavelo::uploads
