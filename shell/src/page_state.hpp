#pragma once
// Which page a view shows, as the command channel must judge it. While a load is under way the
// view's address is already the new one, but the document on screen (and sending messages) is
// still the old one; only the address of the committed document says who is calling.

#include <expected>
#include <string>

namespace tavelo {

class page_state {
 public:
  // A top-level load began (or was redirected): the next document is not on screen yet.
  void load_started();
  // The new document replaced the old one.
  void load_committed(std::string url);
  // The load ended, finished or failed; after a failure the old document stays.
  void load_finished();

  // The committed document's address, or why no page may be trusted right now.
  std::expected<std::string, std::string> caller() const;

 private:
  std::string committed_url_;
  bool loading_ = false;
};

}  // namespace tavelo
