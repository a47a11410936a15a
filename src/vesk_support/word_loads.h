// Reading the bytes of a text as one word: a whole word, the 1 to 8 bytes
// at the end of a text, or up to 8 at its head, without touching a byte past
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk {

/// The `sizeof(Word)` bytes at `at`, the first in the lowest byte (the
/// machine is little-endian), read whatever the alignment.
template <typename Word = uint64_t>
[[gnu::always_inline]] inline Word load_word(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof(Word));
  return word;
}

/// The first and the last word of type `Word` of the `n` bytes at `at`
/// (sizeof(Word) <= n <= 2 * sizeof(Word)), the last shifted over the
/// bytes they share.
template <typename Word>
[[gnu::always_inline]] inline uint64_t first_and_last_word(const char* at, size_t n) {
  return uint64_t{load_word<Word>(at)} | (uint64_t{load_word<Word>(at + n - sizeof(Word))} << (8 * (n - sizeof(Word))));
}

/// The `n` bytes at `at`, 1 to 8 of them, as one number (the first in the
/// lowest byte, zero above the last), read without touching a byte outside
/// them: two reads of four bytes, or of two, or one byte, that overlap where
/// they must (an overlapping byte lands on itself).
[[gnu::always_inline]] inline uint64_t short_tail_word(const char* at, size_t n) {
  if (n >= 4) return first_and_last_word<uint32_t>(at, n);
  if (n >= 2) return first_and_last_word<uint16_t>(at, n);
  return static_cast<unsigned char>(*at);
}

/// The first `n` bytes at `at`, at most 8 of them (0 for none), as one
/// number as `short_tail_word` reads them: eight or more bytes with one
/// load.
[[gnu::always_inline]] inline uint64_t head_word(const char* at, size_t n) {
  if (n >= 8) return load_word(at);
  return n == 0 ? 0 : short_tail_word(at, n);
}

}  // namespace vesk
