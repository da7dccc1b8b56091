/*
 * Keeps the committed address and a loading flag, and gives out the address only when no load is
 * pending and a document has been committed.
 */
#include "page_state.hpp"

namespace tavelo {

void page_state::load_started() { loading_ = true; }

void page_state::load_committed(std::string url) {
  committed_url_ = std::move(url);
  loading_ = false;
}

// The committed address is left alone, so after a failed load the earlier page can call again.
void page_state::load_finished() { loading_ = false; }

std::expected<std::string, std::string> page_state::caller() const {
  if (loading_) return std::unexpected(std::string("native commands are not available while a page is loading"));
  if (committed_url_.empty()) {
    return std::unexpected(std::string("native commands are not available before a page is shown"));
  }
  return committed_url_;
}

}  // namespace tavelo
