#pragma once
// Keeping the search documents in step with the rows they describe. Triggers queue each person,
// venue and event that is written, in the writing transaction; refresh() folds the queued rows
// (fold.hpp) into search_documents before a search reads them, so no change is ever missed and
// the folding runs in one place for both databases.
#include <cstdint>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::search {

// Folds queued rows, in batches of one transaction each, until none wait or `max_rows` were
// folded; answers how many were folded. Costs one indexed read when nothing waits.
result<std::int64_t> refresh(store::connection& conn, std::int64_t max_rows = INT64_MAX);

}  // namespace tavelo::search
