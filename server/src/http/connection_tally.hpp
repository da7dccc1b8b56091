#pragma once
// Open connections counted by client address, so that one address cannot take every place the
// server has. The listener takes a place when it accepts and the place is given back when the
// connection's session ends, whichever way it ends.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tavelo::http {

class connection_tally {
 public:
  // One address's place; gives it back when destroyed. An empty place (moved from, or for an
  // address the tally does not count) gives back nothing.
  class place {
   public:
    place() = default;
    place(place&& other) noexcept;
    place& operator=(place&& other) noexcept;
    ~place();

   private:
    friend class connection_tally;
    place(connection_tally* tally, std::string bucket) : tally_(tally), bucket_(std::move(bucket)) {}
    void release();

    connection_tally* tally_ = nullptr;
    std::string bucket_;
  };

  explicit connection_tally(std::size_t per_address) : per_address_(std::max<std::size_t>(1, per_address)) {}
  connection_tally(const connection_tally&) = delete;
  connection_tally& operator=(const connection_tally&) = delete;

  // A place for one more connection under this key (an address_bucket), or false when the key
  // already holds per_address connections.
  bool try_take(const std::string& bucket, place& out);

 private:
  void give_back(const std::string& bucket);

  const std::size_t per_address_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> open_;
};

}  // namespace tavelo::http
