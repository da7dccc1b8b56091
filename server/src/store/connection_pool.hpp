#pragma once
// A fixed set of open connections shared by the worker threads; both drivers keep theirs here.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "store/database.hpp"

namespace tavelo::store {

class pooled_database : public database {
 public:
  result<lease> acquire() override;

 protected:
  void add(std::unique_ptr<connection> conn);
  // Ends whatever transaction the borrower left open (and, for a network driver, reconnects a
  // broken connection) before the next borrower sees it.
  void release(std::unique_ptr<connection> conn) override;

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<connection>> idle_;
};

}  // namespace tavelo::store
