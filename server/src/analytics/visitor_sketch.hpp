#pragma once
// A HyperLogLog sketch of distinct visitors: mergeable, so the sketches of days merge into the
// distinct count of a week or a month. 4096 registers give a standard error of about 1.6 %.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelo::analytics {

class visitor_sketch {
 public:
  static constexpr unsigned index_bits = 12;
  static constexpr std::size_t register_count = std::size_t{1} << index_bits;

  static std::uint64_t hash(std::string_view visitor_id);

  // True when a register grew, i.e. the stored form must be written again.
  bool add_hash(std::uint64_t h);
  bool add(std::string_view visitor_id) { return add_hash(hash(visitor_id)); }
  void merge(const visitor_sketch& other);
  std::int64_t estimate() const;
  bool empty() const;

  // Text form for the database: "S" and three characters per set register while few are set,
  // else "D" and one character per register. Printable ASCII, so it fits a TEXT column anywhere.
  std::string encode() const;
  static std::optional<visitor_sketch> decode(std::string_view text);

 private:
  std::array<std::uint8_t, register_count> registers_{};
};

}  // namespace tavelo::analytics
