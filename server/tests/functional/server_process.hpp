#pragma once
// Runs the real tavelo-server binary on a free loopback port with its own directory, database,
// SMS outbox and (in test builds) clock offset file.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavelo::testing {

struct server_options {
  std::vector<std::string> extra_args;
};

class server_process {
 public:
  explicit server_process(server_options opts = {});
  ~server_process();
  server_process(const server_process&) = delete;
  server_process& operator=(const server_process&) = delete;

  std::string url(std::string_view path) const;
  unsigned short port() const { return port_; }

  // The code of the newest SMS sent to a number, or empty when none was sent.
  std::string last_code_for(std::string_view phone) const;
  std::size_t messages_sent() const;
  std::string log() const;

  // Moves the server's clock (test builds only).
  void advance_clock(std::chrono::milliseconds by);

  void kill_hard();             // SIGKILL, as a crash or power cut would
  int stop();                   // SIGTERM; answers the exit status
  void start();                 // (re)starts on the same directory and database
  bool running() const { return pid_ > 0; }

 private:
  std::filesystem::path dir_;
  server_options opts_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  std::chrono::milliseconds clock_offset_{0};
};

// The database the tests use: TAVELO_TEST_DATABASE_URL when set, else a fresh SQLite file in dir.
std::string test_database_url(const std::filesystem::path& dir);

}  // namespace tavelo::testing
