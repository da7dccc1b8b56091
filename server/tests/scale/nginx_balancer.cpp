/*
 * Runs one nginx child process that passes requests on to a list of loopback ports. The
 * constructor makes a directory and calls start up to three times; each try picks a port, writes
 * the configuration, forks nginx and polls until the port accepts. A positive pid_ means a child
 * that still has to be stopped and reaped, so the paths that end one set it back to -1. The
 * destructor stops nginx before it removes the directory holding the process's files.
 */
#include "nginx_balancer.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "free_port.hpp"

namespace tavelo::testing {
namespace {

constexpr const char* nginx_binary = "/usr/sbin/nginx";
constexpr int start_attempts = 3;
constexpr auto start_limit = std::chrono::seconds(10);

// One process (no master), so that the test owns exactly one pid and nginx needs no user switch
// when the tests run as root. max_fails=0 keeps the rotation strict: a dead instance is retried on
// the next one for every request instead of being skipped for a while, which is what the kill test
// wants to exercise.
constexpr const char* config_template = R"(daemon off;
master_process off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log warn;
events {{ worker_connections 512; }}
http {{
  access_log off;
  client_body_temp_path {dir}/body;
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  upstream tavelo {{
{servers}    keepalive 16;
  }}
  server {{
    listen 127.0.0.1:{port};
    location / {{
      proxy_pass http://tavelo;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header X-Forwarded-For $remote_addr;
      proxy_next_upstream error timeout;
      proxy_connect_timeout 2s;
      proxy_read_timeout 15s;
    }}
  }}
}}
)";

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

nginx_balancer::nginx_balancer(const std::vector<unsigned short>& upstream_ports) {
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() /
         ("tavelo-nginx-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  // A port found free can be taken by another process before nginx binds it, so one failed start
  // is not final.
  for (int attempt = 1; attempt <= start_attempts; ++attempt) {
    if (start(upstream_ports)) return;
  }
  // The log lives in dir_, so it is read before the directory goes. A constructor that throws gets
  // no destructor call, hence the removal here.
  std::string log = read_all(dir_ / "error.log");
  std::filesystem::remove_all(dir_);
  throw std::runtime_error("nginx did not start:\n" + log);
}

nginx_balancer::~nginx_balancer() {
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool nginx_balancer::start(const std::vector<unsigned short>& upstream_ports) {
  port_ = free_loopback_port();
  std::string servers;
  for (auto p : upstream_ports) servers += fmt::format("    server 127.0.0.1:{} max_fails=0;\n", p);
  auto config = dir_ / "nginx.conf";
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the child opens the file.
  std::ofstream(config) << fmt::format(fmt::runtime(config_template), fmt::arg("dir", dir_.string()),
                                       fmt::arg("servers", servers), fmt::arg("port", port_));

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // execl returns only on failure; _exit then ends the child without running exit handlers or
  // flushing buffers copied from the test process.
  if (pid_ == 0) {
    std::string prefix = dir_.string() + "/";
    std::string error_log = (dir_ / "error.log").string();
    ::execl(nginx_binary, "nginx", "-e", error_log.c_str(), "-p", prefix.c_str(), "-c", config.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + start_limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepting(port_)) return true;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The child is reaped by now and its pid may be reused, so stop must not signal it.
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  return false;
}

void nginx_balancer::stop() {
  // Passing -1 to kill would signal every process this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string nginx_balancer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace tavelo::testing
