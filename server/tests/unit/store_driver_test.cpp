// The store's drivers behave alike: the same rows, errors and transactions from SQLite and from a
// real PostgreSQL, and no lost updates when many writers touch one counter.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "core/secrets.hpp"
#include "postgres_cluster.hpp"
#include "store/database.hpp"

namespace tavelo::store {
namespace {

// Covers the six writer threads, which hold one connection each. The recovery test borrows all
// eight at once to be sure of meeting the connection that was dropped.
constexpr std::size_t pool_size = 8;

// Gives each test its own database with a small schema: a SQLite file in a new directory, or a new
// database on the shared PostgreSQL cluster. The parameter names the driver, so each TEST_P body
// runs once for each of them.
class StoreDriver : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The random part keeps test processes that run side by side out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("tavelo-store-" + random_hex(8));
    std::filesystem::create_directories(dir_);
    std::string url = GetParam() == "postgresql" ? testing::shared_postgres().create_database()
                                                 : "sqlite:" + (dir_ / "test.db").string();
    auto opened = open_database(url, pool_size);
    ASSERT_TRUE(opened) << opened.error().message;
    db_ = std::move(*opened);
    auto conn = db_->acquire();
    ASSERT_TRUE(conn);
    // The key column's definition comes from the open database, so the rest of the script can be
    // the same for both.
    std::string schema = "CREATE TABLE things (id " + std::string(db_->identity_column()) +
                         ", name TEXT NOT NULL UNIQUE, size BIGINT, ratio DOUBLE PRECISION, flag INTEGER NOT NULL"
                         " DEFAULT 0); CREATE TABLE counters (id BIGINT PRIMARY KEY, n BIGINT NOT NULL);"
                         " INSERT INTO counters (id, n) VALUES (1, 0);";
    ASSERT_TRUE((*conn)->execute_script(schema));
  }
  void TearDown() override {
    // The pool goes first, so that the SQLite file is no longer open when its directory is
    // deleted.
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Throws on failure because the fatal ASSERT macros work only in functions that return void. The
  // connection goes back to the pool when the returned lease is destroyed.
  lease borrow() {
    auto conn = db_->acquire();
    if (!conn) throw std::runtime_error(conn.error().message);
    return std::move(*conn);
  }

  // Created for both drivers, though only SQLite puts its file there.
  std::filesystem::path dir_;
  std::unique_ptr<database> db_;
};

TEST_P(StoreDriver, RowsReadBackWithTheSameTypes) {
  auto conn = borrow();
  // The size is 2^53 + 1, the first positive integer a double cannot hold: a driver that passed it
  // through one would give back 9007199254740992. The ratio 0.25 is exact in binary.
  auto inserted = conn->query("INSERT INTO things (name, size, ratio, flag) VALUES ($1, $2, $3, $4) RETURNING id",
                              {std::string("a"), std::int64_t{9'007'199'254'740'993}, 0.25, std::int64_t{1}});
  ASSERT_TRUE(inserted) << inserted.error().message;
  EXPECT_EQ(inserted->first().integer(0), 1);
  // Leaves flag out, so the default 0 applies and the SUM(flag) case below adds 1 and 0.
  ASSERT_TRUE(
      conn->query("INSERT INTO things (name, size, ratio) VALUES ($1, $2, $3)", {std::string("b"), nullptr, nullptr}));

  // The comparison flag = 1 is a boolean in PostgreSQL and an integer in SQLite; both must read
  // back as the integer 1.
  struct read_case {
    std::string_view sql;
    value expected;
  } cases[] = {
      {"SELECT size FROM things WHERE name = 'a'", std::int64_t{9'007'199'254'740'993}},
      {"SELECT ratio FROM things WHERE name = 'a'", 0.25},
      {"SELECT name FROM things WHERE id = 1", std::string("a")},
      {"SELECT size FROM things WHERE name = 'b'", nullptr},
      {"SELECT COUNT(*) FROM things", std::int64_t{2}},
      {"SELECT SUM(flag) FROM things", std::int64_t{1}},
      {"SELECT flag = 1 FROM things WHERE name = 'a'", std::int64_t{1}},
      {"SELECT COALESCE(MAX(size), 0) FROM things WHERE name = 'b'", std::int64_t{0}},
  };
  for (const auto& c : cases) {
    auto rows = conn->query(c.sql);
    ASSERT_TRUE(rows) << c.sql << ": " << rows.error().message;
    const row& r = rows->first();
    // The type held in expected chooses which accessor reads the column, so one table covers
    // nulls, integers, reals and text.
    std::visit(
        [&](const auto& want) {
          using T = std::decay_t<decltype(want)>;
          // The branches must be chosen at compile time: the lambda is instantiated for each
          // alternative of the variant, and comparing a text with a number, for example, would not
          // compile.
          if constexpr (std::is_same_v<T, std::nullptr_t>)
            EXPECT_TRUE(r.is_null(0)) << c.sql;
          else if constexpr (std::is_same_v<T, std::int64_t>)
            EXPECT_EQ(r.integer(0), want) << c.sql;
          else if constexpr (std::is_same_v<T, double>)
            EXPECT_DOUBLE_EQ(r.real(0), want) << c.sql;
          else
            EXPECT_EQ(r.text(0), want) << c.sql;
        },
        c.expected);
  }
}

TEST_P(StoreDriver, TransactionsCommitOrRollBackAndDuplicatesAreConflicts) {
  auto conn = borrow();
  {
    auto tx = transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->query("INSERT INTO things (name) VALUES ($1)", {std::string("kept")}));
    ASSERT_TRUE(tx->commit());
  }
  {
    // The block ends without a commit, so leaving it must roll this insert back.
    auto tx = transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->query("INSERT INTO things (name) VALUES ($1)", {std::string("dropped")}));
  }
  auto duplicate = conn->query("INSERT INTO things (name) VALUES ($1)", {std::string("kept")});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().code, status::conflict);
  auto upsert =
      conn->query("INSERT INTO things (name) VALUES ($1) ON CONFLICT (name) DO NOTHING", {std::string("kept")});
  ASSERT_TRUE(upsert) << upsert.error().message;
  // A skipped conflict counts as success with no rows affected, which is how a caller tells it
  // from an insert.
  EXPECT_EQ(upsert->affected, 0);

  auto names = conn->query("SELECT name FROM things ORDER BY name");
  ASSERT_TRUE(names);
  // One row is left: the uncommitted one is gone, and neither the duplicate nor the skipped insert
  // added another.
  ASSERT_EQ(names->rows.size(), 1u);
  EXPECT_EQ(names->first().text(0), "kept");
}

// Two ways of counting on one row: one atomic statement outside any transaction, and read-then-write
// inside a write transaction that first takes the row's lock with a statement that touches it (the
// shape of the throttles: write transactions take no lock of their own). Neither may lose an update,
// even when both run at once.
TEST_P(StoreDriver, ConcurrentWritersLoseNoUpdates) {
  constexpr int writers = 6;
  constexpr int rounds = 40;
  // Each thread writes only to its own slot, and the outer vectors are sized before the threads
  // start, so no mutex is needed.
  std::vector<std::vector<std::int64_t>> seen(writers);
  std::vector<std::string> errors(writers);
  {
    // The threads are joined when this block ends, so the results below are read after the last
    // writer has finished.
    std::vector<std::jthread> threads;
    for (int w = 0; w < writers; ++w) {
      threads.emplace_back([&, w] {
        for (int i = 0; i < rounds; ++i) {
          auto conn = borrow();
          // RETURNING gives the value that this very update produced, so no two writers may ever
          // see the same one.
          auto bumped = conn->query("UPDATE counters SET n = n + 1 WHERE id = 1 RETURNING n");
          if (!bumped) return void(errors[w] = bumped.error().message);
          seen[w].push_back(bumped->first().integer(0));

          auto tx = transaction::begin(*conn);
          if (!tx) return void(errors[w] = tx.error().message);
          // Writes n back unchanged just to hold the row until the commit. Without it, two
          // transactions could both read 10 and both write 11, and one count would be lost.
          auto locked = conn->query("UPDATE counters SET n = n WHERE id = 1");
          if (!locked) return void(errors[w] = locked.error().message);
          auto read = conn->query("SELECT n FROM counters WHERE id = 1");
          if (!read) return void(errors[w] = read.error().message);
          auto written = conn->query("UPDATE counters SET n = $1 WHERE id = 1", {read->first().integer(0) + 1});
          if (!written) return void(errors[w] = written.error().message);
          if (auto done = tx->commit(); !done) return void(errors[w] = done.error().message);
        }
      });
    }
  }
  for (const auto& e : errors) EXPECT_EQ(e, "");
  std::set<std::int64_t> distinct;
  for (const auto& s : seen) distinct.insert(s.begin(), s.end());
  // Six writers with 40 rounds each must collect 240 different values. The transactions'
  // increments are not collected, so gaps between the values are normal.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(writers * rounds));
  auto final = borrow()->query("SELECT n FROM counters WHERE id = 1");
  ASSERT_TRUE(final);
  // Each round adds one in each of the two ways, so the counter goes from 0 to 2 * 6 * 40 = 480.
  EXPECT_EQ(final->first().integer(0), 2 * writers * rounds);
}

// A connection that the server dropped fails with a retryable status and works again once back
// in the pool.
TEST_P(StoreDriver, RecoversFromADroppedConnection) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite has no server to lose";
  auto victim = borrow();
  auto pid = victim->query("SELECT pg_backend_pid()");
  ASSERT_TRUE(pid);
  {
    // The victim's backend is ended from a second connection, whose lease must be back before the
    // whole pool is borrowed below.
    auto other = borrow();
    ASSERT_TRUE(other->query("SELECT pg_terminate_backend(CAST($1 AS INTEGER))", {pid->first().integer(0)}));
  }
  auto lost = victim->query("SELECT 1");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().code, status::unavailable);
  { lease gone = std::move(victim); }
  // Holding all eight leases at the same time proves that the dropped connection's place is among
  // them; borrowing one by one could keep returning a healthy connection.
  std::vector<lease> all;
  for (std::size_t i = 0; i < pool_size; ++i) all.push_back(borrow());
  for (auto& conn : all) EXPECT_TRUE(conn->query("SELECT 1"));
}

// A write inside a read snapshot would be rolled back with it, unseen: it must fail loudly instead.
// Driver text stays out of the message a client would read.
TEST_P(StoreDriver, WritesInsideAReadSnapshotFailLoudly) {
  auto conn = borrow();
  ASSERT_TRUE(conn->begin_read());
  ASSERT_TRUE(conn->query("SELECT COUNT(*) FROM things"));
  auto write = conn->query("INSERT INTO things (name) VALUES ($1)", {std::string("lost")});
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().code, status::internal);
  EXPECT_NE(write.error().detail.find("read snapshot"), std::string::npos) << write.error().detail;
  EXPECT_EQ(write.error().message.find("things"), std::string::npos) << write.error().message;

  {
    // Nothing here ends the snapshot explicitly: a write transaction must be able to begin on the
    // same connection right after the refused write.
    auto tx = transaction::begin(*conn);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(conn->query("INSERT INTO things (name) VALUES ($1)", {std::string("kept")}));
    auto duplicate = conn->query("INSERT INTO things (name) VALUES ($1)", {std::string("kept")});
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().code, status::conflict);
    EXPECT_EQ(duplicate.error().message.find("things"), std::string::npos) << duplicate.error().message;
    EXPECT_FALSE(duplicate.error().detail.empty());
  }
  ASSERT_TRUE(conn->query("INSERT INTO things (name) VALUES ($1)", {std::string("outside any snapshot")}));
  auto rows = conn->query("SELECT COUNT(*) FROM things");
  ASSERT_TRUE(rows);
  // The transaction above was never committed, so its row is gone and only the last insert counts.
  EXPECT_EQ(rows->first().integer(0), 1);
}

// The parameter also becomes the last part of each test's name, so a new value may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothDatabases, StoreDriver, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavelo::store
