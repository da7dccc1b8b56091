/*
 * Runs small hand-written migration lists and the embedded set against fresh databases and looks
 * at what they leave behind. The tests open a database, pass migrate a list with a made-up time,
 * then query the schema and the schema_migrations table. The first group uses SQLite files alone;
 * the second repeats its checks on SQLite and PostgreSQL, where one version may have a separate
 * script for each. A later migrate call on the same database builds on what the earlier one
 * recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/secrets.hpp"
#include "postgres_cluster.hpp"
#include "store/migrations.hpp"

namespace tavelo::store {
namespace {

class Migrations : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps tests that run at the same time from sharing a database file.
    dir_ = std::filesystem::temp_directory_path() / ("tavelo-migrations-" + random_hex(8));
    std::filesystem::create_directories(dir_);
  }
  // The databases are locals of the test bodies, so they are already closed when the directory
  // goes.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::unique_ptr<database> open() {
    auto db = open_database("sqlite:" + (dir_ / "test.db").string(), 2);
    EXPECT_TRUE(db) << db.error().message;
    return std::move(*db);
  }

  std::filesystem::path dir_;
};

// The second script alters the table made by the first, so it can succeed only when version 1 has
// been applied, in this call or an earlier one.
const std::vector<migration> two = {
    {1, "0001_things", "CREATE TABLE things (id {{id}}, name TEXT NOT NULL);"},
    {2, "0002_more", "ALTER TABLE things ADD COLUMN size BIGINT;"},
};

TEST_F(Migrations, AppliesPendingOnceAndRecordsThem) {
  auto db = open();
  auto first = migrate(*db, {two[0]}, 1000);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->from_version, 0);
  EXPECT_EQ(first->to_version, 1);

  // The list still contains version 1. Running its CREATE TABLE again would fail, so success here
  // shows that recorded versions are skipped.
  auto second = migrate(*db, two, 2000);
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->from_version, 1);
  EXPECT_EQ(second->to_version, 2);

  auto again = migrate(*db, two, 3000);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->from_version, 2);

  auto conn = db->acquire();
  ASSERT_TRUE(conn);
  // The insert names the size column and leaves out id, so it needs both scripts to have taken
  // effect.
  auto inserted =
      (*conn)->query("INSERT INTO things (name, size) VALUES ($1, $2) RETURNING id", {"a", std::int64_t{3}});
  ASSERT_TRUE(inserted) << inserted.error().message;
  EXPECT_EQ(inserted->first().integer(0), 1) << "{{id}} must expand to an auto-generated key";
  auto recorded = (*conn)->query("SELECT version, applied_at FROM schema_migrations ORDER BY version");
  ASSERT_TRUE(recorded);
  ASSERT_EQ(recorded->rows.size(), 2u);
  // Version 2 keeps the time of the call that applied it. The third call, at 3000, had nothing to
  // do and must not overwrite it.
  EXPECT_EQ(recorded->rows[1].integer(1), 2000);
}

TEST_F(Migrations, FailedMigrationLeavesNothingBehind) {
  auto db = open();
  // The broken script starts with a valid ALTER, so the failure comes after version 1 and half of
  // version 2 have run.
  std::vector<migration> broken = {two[0], {2, "0002_broken", "ALTER TABLE things ADD COLUMN size BIGINT; NONSENSE;"}};
  auto result = migrate(*db, broken, 1000);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("0002_broken"), std::string::npos) << result.error().message;

  auto conn = db->acquire();
  ASSERT_TRUE(conn);
  // Version 1 was valid by itself, yet its table must be gone as well, since it was pending in the
  // same call.
  auto tables = (*conn)->query("SELECT name FROM sqlite_master WHERE name = 'things'");
  ASSERT_TRUE(tables);
  EXPECT_TRUE(tables->empty()) << "all pending migrations run in one transaction";
}

TEST_F(Migrations, RefusesADatabaseNewerThanTheBinary) {
  auto db = open();
  ASSERT_TRUE(migrate(*db, two, 1000));
  // The database is at version 2 while this list ends at 1. Migrate must fail and name the version
  // it found, not report that nothing is pending.
  auto older_binary = migrate(*db, {two[0]}, 2000);
  ASSERT_FALSE(older_binary);
  EXPECT_NE(older_binary.error().message.find("version 2"), std::string::npos) << older_binary.error().message;
}

TEST_F(Migrations, EmbeddedSetAppliesToAFreshDatabase) {
  auto db = open();
  auto applied = migrate(*db, embedded_migrations(), 1000);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_GE(applied->to_version, 1);
  // Each version is one shared file or one file per database kind, never both and never a kind twice,
  // so every database runs exactly one script per version.
  std::map<std::int64_t, std::multiset<std::string_view>> kinds;
  // A multiset keeps repeats, so two sqlite entries for one version fail the comparison below; a
  // plain set would merge them and hide the mistake.
  for (const auto& m : embedded_migrations()) kinds[m.version].insert(m.only_on);
  for (const auto& [version, of] : kinds) {
    const bool shared = of == std::multiset<std::string_view>{""};
    const bool split = of == std::multiset<std::string_view>{"postgresql", "sqlite"};
    EXPECT_TRUE(shared || split) << "version " << version;
  }
}

// Versions whose DDL differs per database: each kind runs the shared entries and its own half.
class MigrationsPerDatabase : public Migrations, public ::testing::WithParamInterface<std::string> {
 protected:
  std::unique_ptr<database> open_kind() {
    // Only SQLite needs the temporary directory; PostgreSQL gets a database of its own from the
    // shared cluster.
    std::string url = GetParam() == "postgresql" ? testing::shared_postgres().create_database()
                                                 : "sqlite:" + (dir_ / "test.db").string();
    auto db = open_database(url, 2);
    EXPECT_TRUE(db) << db.error().message;
    return std::move(*db);
  }
};

TEST_P(MigrationsPerDatabase, EachKindRunsItsOwnHalfOfAVersionAndRecordsItOnce) {
  auto db = open_kind();
  // The parameter doubles as the kind name in the migration entries and as the table suffix below,
  // so it must match what the database reports.
  EXPECT_EQ(database_kind(*db), GetParam());
  // Both halves of version 2 carry the same number and name and differ in their table, which shows
  // later which one ran.
  const std::vector<migration> split = {
      two[0],
      {2, "0002_split", "CREATE TABLE made_on_sqlite (id {{id}});", "sqlite"},
      {2, "0002_split", "CREATE TABLE made_on_postgresql (id {{id}});", "postgresql"},
      {3, "0003_shared", "ALTER TABLE things ADD COLUMN size BIGINT;"},
  };
  auto applied = migrate(*db, split, 1000);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ(applied->to_version, 3);

  auto conn = db->acquire();
  ASSERT_TRUE(conn);
  EXPECT_TRUE((*conn)->query("SELECT COUNT(*) FROM made_on_" + GetParam())) << "its own half ran";
  const std::string other = GetParam() == "sqlite" ? "postgresql" : "sqlite";
  // Here a failed query is the expected result: the other kind's table must not exist.
  EXPECT_FALSE((*conn)->query("SELECT COUNT(*) FROM made_on_" + other)) << "the other half did not";
  auto recorded = (*conn)->query("SELECT version FROM schema_migrations ORDER BY version");
  ASSERT_TRUE(recorded);
  // Four entries make three versions, so the skipped half must not leave a record.
  ASSERT_EQ(recorded->rows.size(), 3u) << "one record per version";
  EXPECT_EQ(recorded->rows[1].integer(0), 2);
}

TEST_P(MigrationsPerDatabase, RefusesAVersionWithoutAHalfForThisKind) {
  auto db = open_kind();
  const std::string other = GetParam() == "sqlite" ? "postgresql" : "sqlite";
  // Version 2 exists only for the other kind. Passing over it silently would leave this database
  // without that change, so migrate has to fail and name the kind that lacks a script.
  const std::vector<migration> lopsided = {two[0], {2, "0002_lopsided", "CREATE TABLE x (id {{id}});", other}};
  auto applied = migrate(*db, lopsided, 1000);
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().message.find("no version for " + GetParam()), std::string::npos) << applied.error().message;
}

TEST_P(MigrationsPerDatabase, EmbeddedSetAppliesOnEachDatabase) {
  auto db = open_kind();
  auto applied = migrate(*db, embedded_migrations(), 1000);
  ASSERT_TRUE(applied) << applied.error().message;
  auto conn = db->acquire();
  ASSERT_TRUE(conn);
  // Columns count from zero, so integer(1) below is MAX(version), which must agree with the
  // version migrate reported.
  auto versions = (*conn)->query("SELECT COUNT(*), MAX(version) FROM schema_migrations");
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->first().integer(1), applied->to_version);
  // The search relation that the attendee pages read exists on both, with the same columns.
  EXPECT_TRUE((*conn)->query("SELECT user_id, name FROM user_search WHERE name LIKE $1", {"%x%"}));
}

// The parameter also becomes the test name suffix, which GoogleTest requires to be unique and free
// of punctuation such as dashes.
INSTANTIATE_TEST_SUITE_P(BothDatabases, MigrationsPerDatabase, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavelo::store
