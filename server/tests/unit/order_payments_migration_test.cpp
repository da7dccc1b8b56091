// The migration that makes orders wait for their capture rebuilds the orders' status on SQLite
// (a CHECK cannot be changed there in place). Orders recorded before it, and the wallet earnings
// that point at them, must come through whole on both databases.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/secrets.hpp"
#include "postgres_cluster.hpp"
#include "store/migrations.hpp"

namespace tavelo::store {
namespace {

// Versions below this one build the old schema that the test fills with rows; this one and those
// after it run over those rows.
constexpr std::int64_t order_payments_version = 22;

class OrderPaymentsMigration : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tavelo-order-migration-" + random_hex(8));
    std::filesystem::create_directories(dir_);
    const std::string url = GetParam() == "postgresql" ? testing::shared_postgres().create_database()
                                                       : "sqlite:" + (dir_ / "test.db").string();
    auto db = open_database(url, 2);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // db_.
    ASSERT_TRUE(db) << db.error().message;
    db_ = std::move(*db);
  }
  void TearDown() override {
    // As a member, db_ would outlive TearDown, so it is closed here before its SQLite file is
    // deleted.
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Runs one statement and returns the first column of its first row, which serves both RETURNING
  // id and COUNT(*). No row, a null or a failed query gives -1, which no count can equal; a failed
  // query also fails the test with its SQL.
  std::int64_t one(std::string_view sql, std::initializer_list<value> params = {}) {
    auto conn = db_->acquire();
    EXPECT_TRUE(conn);
    auto rows = (*conn)->query(sql, params);
    EXPECT_TRUE(rows) << sql << ": " << describe(rows.error());
    return rows && !rows->empty() && !rows->first().is_null(0) ? rows->first().integer(0) : -1;
  }
  // Unlike one(), this reports a refused statement as false without failing the test, so a caller
  // can expect the refusal.
  bool runs(std::string_view sql) {
    auto conn = db_->acquire();
    return conn && (*conn)->query(sql).has_value();
  }

  std::filesystem::path dir_;
  std::unique_ptr<database> db_;
};

TEST_P(OrderPaymentsMigration, KeepsEveryOrderAndTheEarningThatPointsAtIt) {
  std::vector<migration> before;
  // Stopping short of the tested version lets the rows below be written as they were before it,
  // without the columns it adds.
  for (const auto& m : embedded_migrations()) {
    if (m.version < order_payments_version) before.push_back(m);
  }
  ASSERT_TRUE(migrate(*db_, before, 1000));
  const std::int64_t owner =
      one("INSERT INTO users (phone_number, created_at, updated_at) VALUES ('+15550199000', 1, 1) RETURNING id");
  // The end time, 5000, is what the paid order must later carry as event_end_at.
  const std::int64_t event =
      one("INSERT INTO events (owner_id, name, start_at, end_at, media_key, created_at, updated_at)"
          " VALUES ($1, 'Before', 100, 5000, 'k1', 1, 1) RETURNING id",
          {owner});
  // The amounts add up, 5000 - 280 = 4720, and the creation time of 700 is the value to look for
  // in captured_at afterwards.
  const std::int64_t paid =
      one("INSERT INTO orders (event_id, buyer_id, quantity, gross_cents, fee_cents, net_cents, status, created_at)"
          " VALUES ($1, $2, 2, 5000, 280, 4720, 'paid', 700) RETURNING id",
          {event, owner});
  const std::int64_t refunded =
      one("INSERT INTO orders (event_id, buyer_id, quantity, gross_cents, fee_cents, net_cents, status, created_at)"
          " VALUES ($1, $2, 1, 2500, 155, 2345, 'refunded', 800) RETURNING id",
          {event, owner});
  // Each order gets one earning, so a rebuild that loses or renumbers an order can be noticed from
  // either side. The amounts and times here are fillers that no check reads.
  for (auto [order, state] : {std::pair{paid, "pending"}, std::pair{refunded, "refunded"}}) {
    one("INSERT INTO wallet_earnings (user_id, order_id, event_id, event_name, gross_cents, fee_cents, net_cents,"
        " status, available_at, created_at, updated_at) VALUES ($1, $2, $3, 'Before', 1, 0, 1, $4, 9, 9, 9)"
        " RETURNING id",
        {owner, order, event, std::string(state)});
  }

  // The full list is passed, but the versions already recorded are skipped, so only the tested
  // migration and later ones run.
  auto applied = migrate(*db_, embedded_migrations(), 2000);
  ASSERT_TRUE(applied) << applied.error().message;
  // The order was inserted without captured_at and event_end_at. The migration has to fill them
  // from the order's creation time and the event's end, and leave the status and gross amount as
  // they were.
  EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE id = $1 AND status = 'paid' AND captured_at = 700"
                " AND event_end_at = 5000 AND gross_cents = 5000",
                {paid}),
            1);
  EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE id = $1 AND status = 'refunded'", {refunded}), 1);
  // Matching on the old ids gives 2 only if both earnings survived and kept their order_id.
  EXPECT_EQ(one("SELECT COUNT(*) FROM wallet_earnings WHERE order_id IN ($1, $2)", {paid, refunded}), 2)
      << "the earnings still point at their orders";
  // New orders wait for their capture unless told otherwise, and only the known states pass.
  const std::int64_t fresh =
      one("INSERT INTO orders (event_id, buyer_id, quantity, gross_cents, fee_cents, net_cents, created_at)"
          " VALUES ($1, $2, 1, 100, 35, 65, 900) RETURNING id",
          {event, owner});
  EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE id = $1 AND status = 'pending'", {fresh}), 1);
  // The same order steps through the states one after another, which tests the allowed values and
  // not which change may follow which.
  for (const char* state : {"paid", "failed", "expired", "refunded"}) {
    EXPECT_TRUE(runs("UPDATE orders SET status = '" + std::string(state) + "' WHERE id = " + std::to_string(fresh)))
        << state;
  }
  // An unknown state must be refused by the database itself, which shows that the rebuilt column
  // still has its constraint.
  EXPECT_FALSE(runs("UPDATE orders SET status = 'settled' WHERE id = " + std::to_string(fresh)));
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, OrderPaymentsMigration, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavelo::store
