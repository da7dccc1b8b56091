/*
 * Runs a throwaway PostgreSQL server for the test process and hands out databases on it. Asking
 * for a fresh database URL either names an SQLite file or, when the environment selects
 * PostgreSQL, starts the shared cluster on first use and creates a new database there.
 * Construction goes from initdb to forking a watcher process to starting the server, so the
 * clean-up is in place before there is a server to stop.
 */
#include "postgres_cluster.hpp"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "free_port.hpp"

namespace tavelo::testing {
namespace {

// Ports picked free can be taken by a parallel test before the server binds them.
constexpr int start_attempts = 3;
// Enough for parallel test processes each running a few servers with a small pool.
constexpr const char* max_connections = "200";

bool is_root() { return ::geteuid() == 0; }

// A missing directory only sets ec and gives an empty loop, which ends in the exception about
// installing PostgreSQL.
std::filesystem::path server_binaries() {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
  }
  if (found.empty()) throw std::runtime_error("PostgreSQL server binaries not found (install postgresql)");
  // Sorts by the version directory above bin as a number, since as text "9" would come after "16";
  // the last entry is then the newest.
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.back();
}

// Runs a shell command line as the postgres user when we are root (PostgreSQL refuses to run as
// root), with output appended to log; answers the exit status.
int run_as_postgres(const std::string& command, const std::filesystem::path& log) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Appending lets initdb and each start attempt share one log, so an error message can show
    // them all.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    if (is_root()) {
      ::execl("/bin/su", "su", "postgres", "-s", "/bin/sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A command killed by a signal gives -1, which callers treat like any other non-zero failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Immediate mode skips an orderly shutdown, which costs nothing as the data is deleted next; -w
// waits for the stop, so the directory is not removed under a running server.
std::string stop_command(const std::filesystem::path& bin, const std::filesystem::path& dir) {
  return bin.string() + "/pg_ctl -D " + (dir / "data").string() + " -m immediate -w stop";
}

}  // namespace

postgres_cluster::postgres_cluster() : bin_(server_binaries()) {
  char pattern[] = "/tmp/tavelo-pg-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("cannot create a directory for PostgreSQL");
  dir_ = pattern;
  // mkdtemp creates the directory for its owner alone; this widens it to 0755.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  // As root, initdb runs under the postgres user, which must own the directory to create data
  // inside it.
  if (is_root()) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      std::filesystem::remove_all(dir_);
      throw std::runtime_error("cannot hand the PostgreSQL directory to the postgres user");
    }
  }
  const auto log = dir_ / "setup.log";
  if (run_as_postgres(bin_.string() + "/initdb -D " + (dir_ / "data").string() +
                          " -U tavelo --auth=trust -E UTF8 --no-locale --no-sync",
                      log) != 0) {
    // Read before the directory goes, because the log lies inside it.
    std::string text = read_all(log);
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("initdb failed:\n" + text);
  }

  // From here on the watcher owns the clean-up: it waits for the pipe to close, which happens when
  // this object is destroyed or the process dies, then stops the server and removes the directory.
  int fds[2];
  // O_CLOEXEC keeps the write end out of the programs started below. A PostgreSQL server that
  // inherited it would hold the pipe open, and the watcher would wait for ever.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  watcher_ = ::fork();
  if (watcher_ == 0) {
    ::close(fds[1]);
    // Nothing is written to the pipe, so read blocks until the last write end closes and then
    // returns 0. The watcher closed its own copy first for the same reason.
    char byte;
    while (::read(fds[0], &byte, 1) > 0) {
    }
    run_as_postgres(stop_command(bin_, dir_), "/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    ::_exit(0);
  }
  ::close(fds[0]);
  watcher_pipe_ = fds[1];

  // Each attempt takes a new port, and the third failure throws with both logs. pg_ctl -w returns
  // once the server accepts connections, and -k puts its socket in the temporary directory.
  for (int attempt = 1;; ++attempt) {
    port_ = free_loopback_port();
    std::string options =
        "-h 127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_.string() + " -c max_connections=" + max_connections;
    if (run_as_postgres(bin_.string() + "/pg_ctl -D " + (dir_ / "data").string() + " -l " +
                            (dir_ / "server.log").string() + " -w -o '" + options + "' start",
                        log) == 0) {
      break;
    }
    if (attempt == start_attempts) {
      throw std::runtime_error("PostgreSQL did not start:\n" + read_all(log) + read_all(dir_ / "server.log"));
    }
  }
}

// Closing the pipe wakes the watcher; waiting for it means the server is stopped and the clean-up
// has run by the time this returns.
postgres_cluster::~postgres_cluster() {
  ::close(watcher_pipe_);
  ::waitpid(watcher_, nullptr, 0);
}

std::string postgres_cluster::create_database() {
  // The counter makes names unique within this cluster: test_1, then test_2.
  std::string name = "test_" + std::to_string(++next_database_);
  std::string admin = "postgresql://tavelo@127.0.0.1:" + std::to_string(port_) + "/postgres";
  PGconn* conn = PQconnectdb(admin.c_str());
  std::string failure;
  if (PQstatus(conn) != CONNECTION_OK) {
    // Copied into a string because PQfinish frees libpq's own text; PQfinish is needed even after
    // a failed connection.
    failure = PQerrorMessage(conn);
  } else {
    PGresult* res = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    if (PQresultStatus(res) != PGRES_COMMAND_OK) failure = PQresultErrorMessage(res);
    PQclear(res);
  }
  PQfinish(conn);
  if (!failure.empty()) throw std::runtime_error("cannot create a test database: " + failure);
  return "postgresql://tavelo@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

postgres_cluster& shared_postgres() {
  // Built on the first call and destroyed at normal process exit, so SQLite runs do not start
  // PostgreSQL.
  static postgres_cluster cluster;
  return cluster;
}

bool testing_on_postgres() {
  const char* which = std::getenv("TAVELO_TEST_DATABASE");
  return which && std::string_view(which) == "postgresql";
}

std::string fresh_database_url(const std::filesystem::path& dir) {
  if (!testing_on_postgres()) return "sqlite:" + (dir / "tavelo.db").string();
  static std::mutex creating;
  // Lets one thread at a time create a database, which also protects the unsynchronised name
  // counter.
  std::lock_guard lock(creating);
  return shared_postgres().create_database();
}

}  // namespace tavelo::testing
