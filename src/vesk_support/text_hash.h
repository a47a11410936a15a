// A fast hash of short texts (identifiers, keys) for in-memory hash tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk_support/word_loads.h"

namespace vesk {

namespace detail {

// The 128-bit product of `a` and `b` folded to 64 bits: every bit of either
// factor reaches the low bits of the result.
__extension__ using Wide = unsigned __int128;

inline uint64_t fold_multiply(uint64_t a, uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

}  // namespace detail

/// A 64-bit hash of `text` whose low bits are as well mixed as its high
/// ones, so that a table may take either as slot or tag. One multiply per
/// eight bytes: much cheaper than std::hash on the short texts tables are
/// keyed by. Not for anything an attacker must not steer (no seed), nor
/// for anything stored: the values may change from one build to the next.
inline uint64_t hash_text(std::string_view text) {
  constexpr uint64_t k0 = 0xa0761d6478bd642fULL;
  constexpr uint64_t k1 = 0xe7037ed1a0b428dbULL;
  const char* p = text.data();
  size_t n = text.size();
  if (n > 16 && n <= 32) {
    // Seventeen to thirty-two bytes, such as compiled message ids: the
    // first and the last sixteen (overlapping when fewer than thirty-two),
    // each two words in one multiply, the two multiplies side by side
    // instead of one after another.
    constexpr uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
    constexpr uint64_t k3 = 0x589965cc75374cc3ULL;
    const uint64_t head = detail::fold_multiply(load_word(p) ^ k0, load_word(p + 8) ^ k1);
    const uint64_t tail = detail::fold_multiply(load_word(p + n - 16) ^ k2, load_word(p + n - 8) ^ k3);
    return detail::fold_multiply(head ^ k1 ^ n, tail ^ k0);
  }
  uint64_t h = k0 ^ (n * k1);
  while (n > 8) {
    h = detail::fold_multiply(h ^ load_word(p), k1);
    p += 8;
    n -= 8;
  }
  // The last one to eight bytes (none for an empty text), read as one word
  // without reading outside the text.
  uint64_t last = 0;
  if (n >= 4) {
    const uint32_t low = load_word<uint32_t>(p);
    const uint32_t high = load_word<uint32_t>(p + n - 4);
    last = (static_cast<uint64_t>(high) << 32) | low;
  } else if (n > 0) {
    last = (static_cast<uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
           (static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
           static_cast<unsigned char>(p[n - 1]);
  }
  return detail::fold_multiply(h ^ last, k1 ^ n);
}

}  // namespace vesk
