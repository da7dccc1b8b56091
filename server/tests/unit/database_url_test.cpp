/*
 * Checks that redact_database_url masks a password both before the host and in the query, and
 * leaves URLs without one unchanged.
 */
#include "store/database.hpp"

#include <gtest/gtest.h>

namespace tavelo::store {
namespace {

TEST(DatabaseUrl, RedactsPasswordsOnlyForLogs) {
  // In p@ss@db the password itself holds an @, so it ends at the last one; stopping at the first
  // would show ss.
  const std::pair<const char*, const char*> cases[] = {
      {"sqlite:var/tavelo.db", "sqlite:var/tavelo.db"},
      {"postgresql://tavelo@127.0.0.1:5432/tavelo", "postgresql://tavelo@127.0.0.1:5432/tavelo"},
      {"postgresql://tavelo:s3cret@db:5432/tavelo", "postgresql://tavelo:***@db:5432/tavelo"},
      {"postgresql://tavelo:p@ss@db/tavelo", "postgresql://tavelo:***@db/tavelo"},
      {"postgresql://db/tavelo?user=a&password=s3cret&sslmode=require",
       "postgresql://db/tavelo?user=a&password=***&sslmode=require"},
      {"postgresql://db:5432/tavelo", "postgresql://db:5432/tavelo"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(redact_database_url(url), shown) << url;
}

}  // namespace
}  // namespace tavelo::store
