/*
 * Estimates how many distinct ids were added without keeping the ids. The top 12 bits of a hash
 * pick a register, which keeps the highest rank seen in the other bits, so adding an id twice
 * changes nothing and merging is a maximum per register. encode and decode must agree on the
 * character layout, or stored sketches become unreadable.
 */
#include "analytics/visitor_sketch.hpp"

#include <bit>
#include <cmath>

#include "core/stable_hash.hpp"

namespace tavelo::analytics {
namespace {

constexpr char digit_base = '0';
// Register values and 6-bit halves of an index stay below 64, so each fits one character.
constexpr unsigned half_bits = visitor_sketch::index_bits / 2;
constexpr unsigned half_mask = (1u << half_bits) - 1;
constexpr std::size_t sparse_entry_chars = 3;

}  // namespace

// Stored sketches hold these hashes: the function must stay the same.
std::uint64_t visitor_sketch::hash(std::string_view visitor_id) { return stable_hash(visitor_id); }

bool visitor_sketch::add_hash(std::uint64_t h) {
  auto index = static_cast<std::size_t>(h >> (64 - index_bits));
  std::uint64_t rest = h << index_bits;
  // The rank is the number of leading zeros in the remaining 52 bits plus one: bits starting 001
  // give 3. When all of them are zero the count would also include the 12 zeros shifted in, so the
  // rank is set to 53 directly.
  auto rank = static_cast<std::uint8_t>(rest == 0 ? 64 - index_bits + 1 : std::countl_zero(rest) + 1);
  if (registers_[index] >= rank) return false;
  registers_[index] = rank;
  return true;
}

void visitor_sketch::merge(const visitor_sketch& other) {
  for (std::size_t i = 0; i < register_count; ++i) {
    if (other.registers_[i] > registers_[i]) registers_[i] = other.registers_[i];
  }
}

bool visitor_sketch::empty() const {
  for (auto r : registers_) {
    if (r != 0) return false;
  }
  return true;
}

std::int64_t visitor_sketch::estimate() const {
  constexpr double m = static_cast<double>(register_count);
  const double alpha = 0.7213 / (1.0 + 1.079 / m);
  double sum = 0;
  std::size_t zeros = 0;
  for (auto r : registers_) {
    // An empty register adds 1. With all 4096 empty, the small-count formula below takes log(1)
    // and the estimate is 0.
    sum += std::ldexp(1.0, -static_cast<int>(r));
    if (r == 0) ++zeros;
  }
  double raw = alpha * m * m / sum;
  // Small counts: linear counting over the empty registers is far more accurate.
  if (raw <= 2.5 * m && zeros > 0) raw = m * std::log(m / static_cast<double>(zeros));
  return std::llround(raw);
}

std::string visitor_sketch::encode() const {
  std::size_t set = 0;
  for (auto r : registers_) set += r != 0;
  std::string out;
  // Up to 1365 set registers take 4095 characters and are written sparsely; from 1366 on the dense
  // form is used.
  if (set * sparse_entry_chars < register_count) {
    out.reserve(1 + set * sparse_entry_chars);
    out.push_back('S');
    for (std::size_t i = 0; i < register_count; ++i) {
      if (registers_[i] == 0) continue;
      // The index is split into two 6-bit halves: 70 is written as 1 and 6.
      out.push_back(static_cast<char>(digit_base + (i >> half_bits)));
      out.push_back(static_cast<char>(digit_base + (i & half_mask)));
      out.push_back(static_cast<char>(digit_base + registers_[i]));
    }
  } else {
    out.reserve(1 + register_count);
    out.push_back('D');
    for (auto r : registers_) out.push_back(static_cast<char>(digit_base + r));
  }
  return out;
}

std::optional<visitor_sketch> visitor_sketch::decode(std::string_view text) {
  visitor_sketch out;
  constexpr unsigned max_rank = 64 - index_bits + 1;
  // A character below '0' wraps to a huge unsigned value, so the upper-bound checks reject it too.
  auto value = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - digit_base); };
  if (text.starts_with('D') && text.size() == 1 + register_count) {
    for (std::size_t i = 0; i < register_count; ++i) {
      unsigned r = value(text[i + 1]);
      if (r > max_rank) return std::nullopt;
      out.registers_[i] = static_cast<std::uint8_t>(r);
    }
    return out;
  }
  // The prefix test comes first, so size() - 1 cannot wrap on empty text. A lone "S" is an empty
  // sketch.
  if (text.starts_with('S') && (text.size() - 1) % sparse_entry_chars == 0) {
    for (std::size_t at = 1; at < text.size(); at += sparse_entry_chars) {
      unsigned hi = value(text[at]), lo = value(text[at + 1]), r = value(text[at + 2]);
      if (hi > half_mask || lo > half_mask || r > max_rank) return std::nullopt;
      out.registers_[(hi << half_bits) | lo] = static_cast<std::uint8_t>(r);
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace tavelo::analytics
