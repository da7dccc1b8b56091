/*
 * Keeps one count per key under a mutex and hands out move-only places that lower it again when
 * destroyed. Each place points back at its tally, so the tally must outlive them.
 */
#include "http/connection_tally.hpp"

#include <utility>

namespace tavelo::http {

connection_tally::place::place(place&& other) noexcept
    : tally_(std::exchange(other.tally_, nullptr)), bucket_(std::move(other.bucket_)) {}

connection_tally::place& connection_tally::place::operator=(place&& other) noexcept {
  if (this != &other) {
    // Without this the count of the place being overwritten would never go down.
    release();
    tally_ = std::exchange(other.tally_, nullptr);
    bucket_ = std::move(other.bucket_);
  }
  return *this;
}

connection_tally::place::~place() { release(); }

void connection_tally::place::release() {
  if (tally_) std::exchange(tally_, nullptr)->give_back(bucket_);
}

bool connection_tally::try_take(const std::string& bucket, place& out) {
  {
    std::lock_guard lock(mutex_);
    auto& open = open_[bucket];
    if (open >= per_address_) return false;
    ++open;
  }
  // Done after the lock is dropped: if out already holds a place, assigning releases it, and
  // give_back locks the same mutex.
  out = place(this, bucket);
  return true;
}

void connection_tally::give_back(const std::string& bucket) {
  std::lock_guard lock(mutex_);
  auto found = open_.find(bucket);
  if (found == open_.end()) return;
  // Addresses without connections leave the map, so that it holds only addresses connected now.
  if (--found->second == 0) open_.erase(found);
}

}  // namespace tavelo::http
