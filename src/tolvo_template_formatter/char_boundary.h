// Where a UTF-8 character may start: the one boundary test of the formatter,
// and the character count it implies.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolvo::template_formatter {

/// Whether `offset` is a character boundary of `source`: 0, its length, or
/// below its length on a byte that does not continue a UTF-8 sequence.
[[gnu::always_inline]] inline bool is_char_boundary(std::string_view source, uint64_t offset) {
  // Most offsets asked about lie inside the text, on a character's first byte.
  if (offset < source.size()) return (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80 || offset == 0;
  return offset == source.size();
}

/// The first and the last word of type `Word` of the `n` bytes at `at`
/// (sizeof(Word) <= n <= 2 * sizeof(Word)), the last shifted over the
/// bytes they share.
template <typename Word>
[[gnu::always_inline]] inline uint64_t first_and_last_word(const char* at, size_t n) {
  Word first;
  Word last;
  std::memcpy(&first, at, sizeof(Word));
  std::memcpy(&last, at + n - sizeof(Word), sizeof(Word));
  return uint64_t{first} | (uint64_t{last} << (8 * (n - sizeof(Word))));
}

/// The last `n` bytes before `end`, 1 to 8 of them, as one number (the
/// first in the lowest byte, zero above the last), read without touching a
/// byte outside them: two reads of four bytes, or of two, or one byte, that
/// overlap where they must (an overlapping byte lands on itself).
[[gnu::always_inline]] inline uint64_t short_tail_word(const char* at, size_t n) {
  if (n >= 4) return first_and_last_word<uint32_t>(at, n);
  if (n >= 2) return first_and_last_word<uint16_t>(at, n);
  return static_cast<unsigned char>(*at);
}

/// The number of characters (Unicode scalar values) of UTF-8 `text`: its
/// bytes that do not continue a sequence. Eight bytes are read at a time.
inline uint64_t character_count(std::string_view text) {
  const char* at = text.data();
  size_t left = text.size();
  uint64_t continuing = 0;
  for (; left >= 8; at += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    // A continuation byte is 10xxxxxx: its top bit set, the bit below clear.
    const uint64_t marks = word & ~(word << 1) & 0x8080808080808080u;
    continuing += ((marks >> 7) * 0x0101010101010101u) >> 56;
  }
  if (left > 0) {
    // The bytes past the text read as 0, which continues nothing.
    const uint64_t word = short_tail_word(at, left);
    const uint64_t marks = word & ~(word << 1) & 0x8080808080808080u;
    continuing += ((marks >> 7) * 0x0101010101010101u) >> 56;
  }
  return text.size() - continuing;
}

/// What a layout decision reads of a text: its characters and whether it
/// holds a line feed or a carriage return.
struct TextMeasure {
  uint64_t characters = 0;
  bool has_line_break = false;
};

/// The measure of UTF-8 `text`, read eight bytes at a time in one sweep.
inline TextMeasure measure_text(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  // Whether a byte of `word` is zero (exact: no byte is reported wrongly
  // when the answer is only whether there is one).
  const auto has_zero_byte = [](uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
  const char* at = text.data();
  size_t left = text.size();
  uint64_t continuing = 0;
  bool line_break = false;
  for (; left >= 8; at += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    const uint64_t marks = word & ~(word << 1) & kHighs;
    continuing += ((marks >> 7) * kOnes) >> 56;
    line_break = line_break || has_zero_byte(word ^ (kOnes * '\n')) || has_zero_byte(word ^ (kOnes * '\r'));
  }
  if (left > 0) {
    // The bytes past the text read as 0: neither a continuation byte nor a
    // line break.
    const uint64_t word = short_tail_word(at, left);
    const uint64_t marks = word & ~(word << 1) & kHighs;
    continuing += ((marks >> 7) * kOnes) >> 56;
    line_break = line_break || has_zero_byte(word ^ (kOnes * '\n')) || has_zero_byte(word ^ (kOnes * '\r'));
  }
  return {text.size() - continuing, line_break};
}

}  // namespace tolvo::template_formatter
