#pragma once
// SQLite driver: a fixed pool of connections to one file in WAL mode.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace tavelo::store {

class sqlite_database final : public database {
 public:
  static result<std::unique_ptr<database>> open(std::string path, std::size_t pool_size);

  result<lease> acquire() override;
  std::string_view identity_column() const override { return "INTEGER PRIMARY KEY"; }

 protected:
  void release(std::unique_ptr<connection> conn) override;

 private:
  sqlite_database() = default;

  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<connection>> idle_;
};

}  // namespace tavelo::store
