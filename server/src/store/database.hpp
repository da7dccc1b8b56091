#pragma once
// The database as the domain code sees it: a pool of connections running portable SQL
// ($1 placeholders, RETURNING, ON CONFLICT, integer-millisecond timestamps). Drivers implement it.
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.hpp"
#include "store/value.hpp"

namespace tavelo::store {

class connection {
 public:
  virtual ~connection() = default;

  // Runs one statement; prepared once per connection and reused.
  virtual result<query_result> query(std::string_view sql, std::span<const value> params) = 0;
  result<query_result> query(std::string_view sql, std::initializer_list<value> params = {}) {
    return query(sql, std::span<const value>(params.begin(), params.size()));
  }

  // Runs a script of several statements without parameters (migrations).
  virtual result<void> execute_script(std::string_view sql) = 0;

  // A read snapshot shared by the statements that follow, up to the next write transaction or
  // the end of the lease. One snapshot costs one lock round trip instead of one per statement.
  // A row-changing statement inside it fails (it would be rolled back with the snapshot, unseen).
  virtual result<void> begin_read() = 0;

  // A write transaction: takes the write lock at the start so that read-then-write sequences
  // (throttling counts, attempt counters, token rotation) cannot interleave. Ends an open read
  // snapshot first.
  virtual result<void> begin() = 0;
  virtual result<void> commit() = 0;
  virtual void rollback() = 0;
};

class database;

// A connection borrowed from the pool; returned when the lease ends.
class lease {
 public:
  lease(database* owner, std::unique_ptr<connection> conn) : owner_(owner), conn_(std::move(conn)) {}
  lease(lease&&) noexcept = default;
  lease& operator=(lease&&) = delete;
  ~lease();

  connection* operator->() const { return conn_.get(); }
  connection& operator*() const { return *conn_; }

 private:
  database* owner_;
  std::unique_ptr<connection> conn_;
};

class database {
 public:
  virtual ~database() = default;
  virtual result<lease> acquire() = 0;
  // Column definition of an auto-generated integer primary key, which no single spelling covers.
  virtual std::string_view identity_column() const = 0;

 protected:
  friend class lease;
  virtual void release(std::unique_ptr<connection> conn) = 0;
};

// The failure of a row-changing statement issued inside a read snapshot: a bug in the caller,
// which must begin a write transaction first.
error write_in_snapshot(std::string_view sql);

// Rolls back unless committed.
class transaction {
 public:
  static result<transaction> begin(connection& conn);
  transaction(transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  transaction& operator=(transaction&&) = delete;
  ~transaction();

  result<void> commit();

 private:
  explicit transaction(connection& conn) : conn_(&conn) {}
  connection* conn_;
};

// The URL with any password replaced by "***", for logs: a URL may carry one in its user part
// ("postgresql://user:secret@host/db") or as a "password=" parameter.
std::string redact_database_url(std::string_view url);

// Opens the database named by a URL: "sqlite:var/tavelo.db" or "postgresql://user@host:port/dbname".
result<std::unique_ptr<database>> open_database(std::string_view url, std::size_t pool_size);

}  // namespace tavelo::store
