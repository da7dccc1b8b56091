/*
 * Starts the server binary as a child process and controls it through signals and files in a
 * temporary directory. The constructor prepares the directory and calls start(), which forks,
 * sends the child's output to a log and polls that log for the port the server reports. After
 * kill_hard() or stop(), start() may be called again and finds the same database, outbox and clock
 * offset. Sent codes are read from the outbox file, and the clock is moved by replacing the offset
 * file.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "postgres_cluster.hpp"

namespace tavelo::testing {
namespace {

// ASan builds start slowly on a loaded machine: a sanitizer build seeding the whole demo set (pictures, the social
// graph, inboxes, blasts) takes tens of seconds on two busy cores.
constexpr auto start_limit = std::chrono::seconds(120);
constexpr auto stop_limit = std::chrono::seconds(15);

// A file that does not exist yet reads as empty text, so start() can poll the log before the child
// has created it.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::filesystem::path fresh_dir() {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             ("tavelo-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

// The initialisers rely on the declaration order of the members: dir_ comes first because the
// others build on it, and they read opts_ since opts has been moved from.
server_process::server_process(server_options opts)
    : dir_(fresh_dir()),
      opts_(std::move(opts)),
      database_url_(opts_.database_url ? *opts_.database_url : fresh_database_url(dir_)),
      outbox_(opts_.sms_outbox ? *opts_.sms_outbox : dir_ / "outbox.jsonl") {
  std::ofstream(dir_ / "clock-offset") << 0;
  start();
}

// The error code overload keeps a failed clean-up from throwing out of the destructor.
server_process::~server_process() {
  if (pid_ > 0) kill_hard();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void server_process::start() {
  std::vector<std::string> args = {TAVELO_SERVER_BINARY, "--listen",       "127.0.0.1:0", "--db", database_url_,
                                   "--sms-outbox",       outbox_.string(), "--threads",   "2"};
#ifdef TAVELO_SERVER_TEST_HOOKS
  args.insert(args.end(), {"--test-clock", (dir_ / "clock-offset").string()});
#endif
  // Orders are paid with the local payment service's test card, as an outbox takes the SMS; a test
  // names another service in its own arguments (later arguments win).
  args.insert(args.end(), {"--payment-provider", "local"});
  // Pictures stay inside the test's folder unless the test names its own.
  if (std::ranges::find(opts_.extra_args, "--uploads-dir") == opts_.extra_args.end()) {
    args.insert(args.end(), {"--uploads-dir", (dir_ / "uploads").string()});
  }
  // Last, so that a test's own arguments win over the defaults above.
  args.insert(args.end(), opts_.extra_args.begin(), opts_.extra_args.end());

  auto log_file = dir_ / "server.log";
  // On a restart the old log still holds a "listening" line; read before the child truncates the
  // file, it would give the previous port.
  std::filesystem::remove(log_file);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    // execv needs a null-terminated array of pointers; they point into the child's own copy of
    // args.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // The server is asked for port 0, so the system picks a free one and the log is where to learn
  // it. It may differ after a restart, so build addresses with url() anew.
  static const std::regex listening(R"(listening on http://127\.0\.0\.1:(\d+))");
  auto deadline = std::chrono::steady_clock::now() + start_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::smatch m;
    std::string text = read_all(log_file);
    if (std::regex_search(text, m, listening)) {
      port_ = static_cast<unsigned short>(std::stoi(m[1]));
      return;
    }
    int status = 0;
    // WNOHANG answers 0 while the child runs. Once it has exited, this call reaps it, and pid_
    // must be cleared because the system may reuse the number.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("tavelo-server exited at start:\n" + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill_hard();
  throw std::runtime_error("tavelo-server did not start in time:\n" + read_all(log_file));
}

// Call only while running(): kill() with -1 would signal every process this user may signal. The
// blocking waitpid makes sure the server is gone before a restart.
void server_process::kill_hard() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Also needs a running server. Gives the exit status, 128 plus the signal number if a signal ended
// it (143 for an unhandled SIGTERM), or -1 if it had to be killed after the limit.
int server_process::stop() {
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + stop_limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill_hard();
  return -1;
}

std::string server_process::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Reads the whole outbox and keeps the last match, so a later code replaces an earlier one. Other
// messages to the number are passed over, as the text must match in full.
std::string server_process::last_code_for(std::string_view phone) const {
  std::ifstream in(outbox_);
  std::string line, code;
  static const std::regex code_text(R"(^Your Tavelo code is (\d{6})$)");
  while (std::getline(in, line)) {
    auto msg = nlohmann::json::parse(line);
    std::smatch m;
    std::string text = msg.at("text");
    if (msg.at("to") == phone && std::regex_match(text, m, code_text)) code = m[1];
  }
  return code;
}

std::size_t server_process::messages_sent() const {
  std::ifstream in(outbox_);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

std::string server_process::log() const { return read_all(dir_ / "server.log"); }

// The file holds the total offset, not the step: moving by 1 s and then 5 s writes 1000 and then
// 6000. The rename swaps the file in one step, so the server cannot read a half-written number.
void server_process::advance_clock(std::chrono::milliseconds by) {
  clock_offset_ += by;
  auto tmp = dir_ / "clock-offset.tmp";
  std::ofstream(tmp) << clock_offset_.count();
  std::filesystem::rename(tmp, dir_ / "clock-offset");
}

}  // namespace tavelo::testing
