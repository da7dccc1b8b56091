#pragma once
// Debian's nginx as a round-robin balancer on a free loopback port, in front of the given
// instances; one process, its files in a temporary directory removed on destruction.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavelo::testing {

class nginx_balancer {
 public:
  explicit nginx_balancer(const std::vector<unsigned short>& upstream_ports);
  ~nginx_balancer();
  nginx_balancer(const nginx_balancer&) = delete;
  nginx_balancer& operator=(const nginx_balancer&) = delete;

  std::string url(std::string_view path) const;

 private:
  bool start(const std::vector<unsigned short>& upstream_ports);
  void stop();

  std::filesystem::path dir_;
  unsigned short port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace tavelo::testing
