#pragma once
// A throwaway PostgreSQL server for tests: initdb in a temporary directory (as the postgres user
// when run as root), a free loopback port, a private socket directory. A watcher process stops it
// and removes the directory when the test process ends, even when it crashes.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tavelo::testing {

class postgres_cluster {
 public:
  postgres_cluster();
  ~postgres_cluster();
  postgres_cluster(const postgres_cluster&) = delete;
  postgres_cluster& operator=(const postgres_cluster&) = delete;

  // A new, empty database; answers its URL.
  std::string create_database();
  unsigned short port() const { return port_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path bin_;
  unsigned short port_ = 0;
  int watcher_pipe_ = -1;
  pid_t watcher_ = -1;
  unsigned next_database_ = 0;
};

// One cluster per test process, started on first use.
postgres_cluster& shared_postgres();

// Which database the tests run on: TAVELO_TEST_DATABASE=postgresql, or SQLite by default.
bool testing_on_postgres();

// A fresh database URL for one test: a new PostgreSQL database in the shared cluster, or an SQLite
// file in dir.
std::string fresh_database_url(const std::filesystem::path& dir);

}  // namespace tavelo::testing
