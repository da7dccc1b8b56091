#pragma once
// A 64-bit hash of bytes that never changes between builds, machines or runs, for values that are
// stored or compared across them (visitor sketches, roll-out shares). Not for anything an attacker
// must not steer: it is not keyed.
#include <cstdint>
#include <string_view>

namespace tavelo {

// FNV-1a over the bytes, then splitmix64's finaliser, which spreads FNV's weak low bits over the
// whole word.
inline std::uint64_t stable_hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

}  // namespace tavelo
