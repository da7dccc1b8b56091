#pragma once
// Who a request comes from. Behind a balancer every connection comes from the balancer, so only
// for peers named as trusted proxies is X-Forwarded-For read: its right-most address that is not
// itself a trusted proxy is the client (the hops left of it are whatever the client wrote).
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tavelo::http {

class trusted_proxies {
 public:
  // CIDR blocks such as "10.0.0.0/8", "::1/128" or a plain address; a 400-style error names a bad one.
  static result<trusted_proxies> parse(const std::vector<std::string>& blocks);

  // forwarded_for: every X-Forwarded-For value of the request, in order, joined by commas.
  std::string client_of(std::string_view peer, std::string_view forwarded_for) const;
  bool empty() const { return blocks_.empty(); }
  // Whether the address lies in one of the blocks.
  bool trusts(std::string_view address) const;

 private:
  struct block {
    bool v6 = false;
    unsigned char bytes[16] = {};
    unsigned prefix = 0;
  };
  std::vector<block> blocks_;
};

// The key under which per-address limits count a client: IPv4 addresses as they are, IPv6 by their
// /64 (one subscriber commonly holds a whole /64), IPv4-mapped IPv6 as the IPv4 address.
std::string address_bucket(std::string_view address);

}  // namespace tavelo::http
