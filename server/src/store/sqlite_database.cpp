#include "store/sqlite_database.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

namespace tavelo::store {
namespace {

// Writers queue behind the single SQLite write lock; past this wait a request fails with 503
// rather than hanging its client.
constexpr int busy_timeout_ms = 5000;
// Reads go through a shared memory map of the file instead of a private copy per connection: with a
// pool of connections each copy would hold its own few pages of a large database, and every miss
// costs a read call. The map covers databases up to this size; beyond it the rest is read as usual.
constexpr std::int64_t mmap_bytes = std::int64_t{4} << 30;
// Each connection still caches pages it changed and the WAL's pages; a few MiB per connection.
constexpr int cache_kib = 8 * 1024;
constexpr auto writer_wait_limit = std::chrono::milliseconds(busy_timeout_ms);

error sqlite_error(sqlite3* db, std::string_view what) {
  int code = sqlite3_extended_errcode(db);
  std::string detail = fmt::format("{}: {}", what, sqlite3_errmsg(db));
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    return hidden_error(status::conflict, std::move(detail));
  }
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return hidden_error(status::unavailable, std::move(detail));
  return hidden_error(status::internal, std::move(detail));
}

struct statement_deleter {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using statement_ptr = std::unique_ptr<sqlite3_stmt, statement_deleter>;

class sqlite_connection final : public connection {
 public:
  // Writers of this process take turns on `writer` before asking SQLite for its write lock: SQLite's
  // busy handler polls with growing sleeps, which under many writers starves some of them past the
  // timeout, while a mutex hands the turn on at once. Other processes still meet the busy timeout.
  sqlite_connection(sqlite3* db, std::shared_ptr<std::timed_mutex> writer) : db_(db), writer_(std::move(writer)) {}
  ~sqlite_connection() override {
    statements_.clear();
    sqlite3_close_v2(db_);
  }

  result<query_result> query(std::string_view sql, std::span<const value> params) override {
    auto found = prepare(sql);
    if (!found) return std::unexpected(found.error());
    sqlite3_stmt* stmt = (*found)->stmt.get();
    const bool writes = !sqlite3_stmt_readonly(stmt);
    if (reading_ && writes) return std::unexpected(write_in_snapshot(sql));
    std::unique_lock<std::timed_mutex> lone_write;
    if (writes && !turn_.owns_lock() && sqlite3_get_autocommit(db_)) {
      lone_write = std::unique_lock(*writer_, writer_wait_limit);
      if (!lone_write.owns_lock()) {
        return std::unexpected(hidden_error(status::unavailable, "waited too long for the write lock"));
      }
    }
    sqlite3_clear_bindings(stmt);
    if (auto bound = bind(**found, params); !bound) return std::unexpected(bound.error());

    query_result out;
    const int columns = sqlite3_column_count(stmt);
    for (;;) {
      int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        error failed = sqlite_error(db_, "query failed");
        sqlite3_reset(stmt);
        return std::unexpected(std::move(failed));
      }
      out.rows.emplace_back(read_row(stmt, columns));
    }
    out.affected = sqlite3_changes64(db_);
    sqlite3_reset(stmt);
    return out;
  }

  result<void> execute_script(std::string_view sql) override {
    char* message = nullptr;
    std::string script(sql);
    if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      return std::unexpected(hidden_error(status::internal, "script failed: " + text));
    }
    return {};
  }

  result<void> begin_read() override {
    if (!sqlite3_get_autocommit(db_)) return {};
    auto begun = run("BEGIN");
    reading_ = begun.has_value();
    return begun;
  }
  result<void> begin() override {
    if (!sqlite3_get_autocommit(db_)) {
      if (auto ended = run("COMMIT"); !ended) return ended;
    }
    reading_ = false;
    if (auto turn = take_writer_turn(); !turn) return turn;
    auto begun = run("BEGIN IMMEDIATE");
    if (!begun) turn_.unlock();
    return begun;
  }
  result<void> commit() override {
    reading_ = false;
    auto done = run("COMMIT");
    if (turn_.owns_lock() && sqlite3_get_autocommit(db_)) turn_.unlock();
    return done;
  }
  void rollback() override {
    reading_ = false;
    if (!sqlite3_get_autocommit(db_)) (void)run("ROLLBACK");
    if (turn_.owns_lock()) turn_.unlock();
  }

 private:
  result<void> take_writer_turn() {
    if (turn_.owns_lock()) return {};
    turn_ = std::unique_lock(*writer_, writer_wait_limit);
    if (!turn_.owns_lock()) {
      return std::unexpected(hidden_error(status::unavailable, "waited too long for the write lock"));
    }
    return {};
  }

  result<void> run(std::string_view sql) {
    auto done = query(sql, {});
    if (!done) return std::unexpected(done.error());
    return {};
  }

  struct prepared {
    std::string sql;
    statement_ptr stmt;
    std::vector<int> slots;  // slots[i]: SQLite's index of "$i+1", 0 when unused
  };

  // Queries are named constants, so the text's address finds its statement without hashing the
  // text; the comparison guards against a different text at a reused address.
  result<prepared*> prepare(std::string_view sql) {
    auto& bucket = statements_[sql.data()];
    for (auto& p : bucket) {
      if (p.sql == sql) return &p;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
      return std::unexpected(sqlite_error(db_, "prepare failed"));
    }
    prepared p{std::string(sql), statement_ptr(stmt), {}};
    // "$N" is a named parameter to SQLite, numbered in order of appearance; map N to its slot.
    for (int i = 1, n = sqlite3_bind_parameter_count(stmt); i <= n; ++i) {
      const char* name = sqlite3_bind_parameter_name(stmt, i);
      if (!name || name[0] != '$') continue;
      auto number = static_cast<std::size_t>(std::atoi(name + 1));
      if (number == 0) continue;
      if (p.slots.size() < number) p.slots.resize(number, 0);
      p.slots[number - 1] = i;
    }
    bucket.push_back(std::move(p));
    return &bucket.back();
  }

  result<void> bind(const prepared& p, std::span<const value> params) {
    sqlite3_stmt* stmt = p.stmt.get();
    for (std::size_t i = 0; i < params.size() && i < p.slots.size(); ++i) {
      int index = p.slots[i];
      if (index == 0) continue;
      int rc = std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>)
              return sqlite3_bind_null(stmt, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
              return sqlite3_bind_int64(stmt, index, v);
            else if constexpr (std::is_same_v<T, double>)
              return sqlite3_bind_double(stmt, index, v);
            else
              return sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          },
          params[i]);
      if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db_, "bind failed"));
    }
    return {};
  }

  static row read_row(sqlite3_stmt* stmt, int columns) {
    std::vector<value> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt, c)));
          break;
        case SQLITE_FLOAT:
          values.emplace_back(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_NULL:
          values.emplace_back(nullptr);
          break;
        default: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          values.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
    }
    return row(std::move(values));
  }

  sqlite3* db_;
  std::shared_ptr<std::timed_mutex> writer_;
  std::unique_lock<std::timed_mutex> turn_;  // held from BEGIN IMMEDIATE to COMMIT or ROLLBACK
  bool reading_ = false;                     // inside a read snapshot, where a write would be rolled back unseen
  // A deque keeps entries in place as the bucket grows.
  std::unordered_map<const char*, std::deque<prepared>> statements_;
};

result<std::unique_ptr<connection>> open_connection(const std::string& path, std::shared_ptr<std::timed_mutex> writer) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return std::unexpected(hidden_error(status::internal, fmt::format("cannot open database {}: {}", path, message)));
  }
  auto conn = std::make_unique<sqlite_connection>(db, std::move(writer));
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // synchronous=FULL: in WAL mode NORMAL may drop the last commits on power loss; a lost rotated
  // refresh token would sign the user out, so each commit waits for the disk.
  auto configured =
      conn->execute_script(fmt::format("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;"
                                       " PRAGMA mmap_size = {}; PRAGMA cache_size = -{};",
                                       mmap_bytes, cache_kib));
  if (!configured) return std::unexpected(configured.error());
  return std::unique_ptr<connection>(std::move(conn));
}

}  // namespace

result<std::unique_ptr<database>> sqlite_database::open(std::string path, std::size_t pool_size) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);

  std::unique_ptr<sqlite_database> db(new sqlite_database());
  // One writer at a time within this process; the connections take turns on it.
  auto writer = std::make_shared<std::timed_mutex>();
  for (std::size_t i = 0; i < std::max<std::size_t>(pool_size, 1); ++i) {
    auto conn = open_connection(path, writer);
    if (!conn) return std::unexpected(conn.error());
    db->add(std::move(*conn));
  }
  return std::unique_ptr<database>(std::move(db));
}

}  // namespace tavelo::store
