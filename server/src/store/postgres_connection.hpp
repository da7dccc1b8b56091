#pragma once
// One libpq connection behind the portable connection interface. Everything that PostgreSQL spells
// differently from SQLite (transaction statements, the write lock, types of values and results,
// error codes) is decided in this file's implementation.
#include <libpq-fe.h>

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/database.hpp"

namespace tavelo::store {

class postgres_connection final : public connection {
 public:
  static result<std::unique_ptr<connection>> open(const std::string& url);
  ~postgres_connection() override;

  result<query_result> query(std::string_view sql, std::span<const value> params) override;
  result<void> execute_script(std::string_view sql) override;
  result<void> begin_read() override;
  result<void> begin() override;
  result<void> commit() override;
  void rollback() override;

 private:
  explicit postgres_connection(PGconn* conn) : conn_(conn) {}

  struct prepared {
    std::string sql;
    std::vector<unsigned> types;  // one per parameter the text uses; 0 lets the server infer it
    std::string name;
    bool writes = false;
    bool plan_each_time = false;  // planned with each call's values, never from the cached plan
  };

  result<prepared*> prepare(std::string_view sql, std::span<const value> params);
  result<query_result> execute(const prepared& p, std::span<const value> params);
  result<query_result> execute_opening_snapshot(const prepared& p, std::span<const value> params);
  void settle();
  result<void> run(const char* sql);
  bool in_transaction() const;
  error failure(const PGresult* res, std::string_view what) const;

  PGconn* conn_;
  bool reading_ = false;           // inside a read snapshot, where a write would be rolled back unseen
  bool snapshot_pending_ = false;  // the snapshot's BEGIN waits to travel with its first statement
  bool rollback_in_flight_ = false;
  std::size_t statement_count_ = 0;
  // Queries are named constants, so the text's address finds its statements without hashing the
  // text; a deque keeps entries in place as a bucket grows.
  std::unordered_map<const char*, std::deque<prepared>> statements_;
};

}  // namespace tavelo::store
