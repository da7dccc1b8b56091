#pragma once
// Runs the real tavelo-server binary on a free loopback port with its own directory, database,
// SMS outbox and (in test builds) clock offset file.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavelo::testing {

struct server_options {
  std::vector<std::string> extra_args;
  // Several instances share one database and one SMS outbox when given the same; by default each
  // server gets a fresh database of the kind under test and its own outbox.
  std::optional<std::string> database_url = std::nullopt;
  std::optional<std::filesystem::path> sms_outbox = std::nullopt;
};

class server_process {
 public:
  explicit server_process(server_options opts = {});
  ~server_process();
  server_process(const server_process&) = delete;
  server_process& operator=(const server_process&) = delete;

  std::string url(std::string_view path) const;
  unsigned short port() const { return port_; }
  const std::string& database_url() const { return database_url_; }

  // The code of the newest SMS sent to a number, or empty when none was sent.
  std::string last_code_for(std::string_view phone) const;
  std::size_t messages_sent() const;
  std::string log() const;

  // Moves the server's clock (test builds only).
  void advance_clock(std::chrono::milliseconds by);

  void kill_hard();  // SIGKILL, as a crash or power cut would
  int stop();        // SIGTERM; answers the exit status
  void start();      // (re)starts on the same directory and database
  bool running() const { return pid_ > 0; }

 private:
  std::filesystem::path dir_;
  server_options opts_;
  std::string database_url_;
  std::filesystem::path outbox_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  std::chrono::milliseconds clock_offset_{0};
};

}  // namespace tavelo::testing
