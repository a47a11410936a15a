// The two paths of the word scans (word_scans.h): `Portable`, a byte at a
// time, which every build compiles and the tests hold the other to, and
// `Words`, eight bytes a step as the lanes of one 64-bit word, which needs
// no vector instruction. `Chosen` is the one word_scans.h calls. Both offer
// the same static functions with the same contracts (stated once, on
// `Portable`).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vesk_support/word_loads.h"

namespace vesk::word_scan_paths {

/// What a layout decision reads of a text: its characters (Unicode scalar
/// values of UTF-8) and whether it holds a line feed or a carriage return.
struct TextMeasure {
  uint64_t characters = 0;
  bool has_line_break = false;

  bool operator==(const TextMeasure&) const = default;
};

struct Portable {
  static constexpr const char* kName = "portable";

  static bool continues(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

  /// The number of bytes of data[0, size) that continue a UTF-8 sequence
  /// (10xxxxxx).
  static size_t continuation_bytes(const char* data, size_t size) {
    size_t count = 0;
    for (size_t i = 0; i < size; ++i) count += continues(data[i]);
    return count;
  }

  /// The measure of data[0, size) read as UTF-8.
  static TextMeasure measure(const char* data, size_t size) {
    bool line_break = false;
    for (size_t i = 0; i < size; ++i) line_break = line_break || data[i] == '\n' || data[i] == '\r';
    return {size - continuation_bytes(data, size), line_break};
  }

  /// `word` with each of its eight bytes that is an ASCII capital ('A' to
  /// 'Z') made small; every other byte as it is.
  static uint64_t lower_ascii(uint64_t word) {
    uint64_t lowered = 0;
    for (unsigned i = 0; i < 8; ++i) {
      uint64_t byte = (word >> (8 * i)) & 0xFF;
      if (byte >= 'A' && byte <= 'Z') byte |= 0x20;
      lowered |= byte << (8 * i);
    }
    return lowered;
  }
};

struct Words {
  static constexpr const char* kName = "words";

  static constexpr uint64_t kLowBits = 0x0101010101010101ULL;   // bit 0 of each byte
  static constexpr uint64_t kHighBits = 0x8080808080808080ULL;  // bit 7 of each byte

  // The continuation bytes of `word`: one is 10xxxxxx, its top bit set and
  // the bit below clear, and shifting the word left by one puts each byte's
  // bit 6 under its bit 7. The marks, moved down to bit 0 of their bytes,
  // are summed by one multiplication into the top byte (the baseline x86-64
  // target has no population-count instruction, and the library call costs
  // more).
  static uint64_t continuations_in(uint64_t word) {
    const uint64_t marks = word & ~(word << 1) & kHighBits;
    return ((marks >> 7) * kLowBits) >> 56;
  }

  // Whether a byte of `word` is zero (exact when the answer is only whether
  // there is one).
  static bool has_zero_byte(uint64_t word) { return ((word - kLowBits) & ~word & kHighBits) != 0; }

  static bool has_line_break(uint64_t word) {
    return has_zero_byte(word ^ (kLowBits * '\n')) || has_zero_byte(word ^ (kLowBits * '\r'));
  }

  static size_t continuation_bytes(const char* data, size_t size) {
    size_t continuing = 0;
    for (; size >= 8; data += 8, size -= 8) continuing += continuations_in(load_word(data));
    // The bytes past the text read as 0, which continues nothing.
    if (size > 0) continuing += continuations_in(short_tail_word(data, size));
    return continuing;
  }

  static TextMeasure measure(const char* data, size_t size) {
    const size_t total = size;
    uint64_t continuing = 0;
    bool line_break = false;
    for (; size >= 8; data += 8, size -= 8) {
      const uint64_t word = load_word(data);
      continuing += continuations_in(word);
      line_break = line_break || has_line_break(word);
    }
    if (size > 0) {
      // The bytes past the text read as 0: neither a continuation byte nor
      // a line break.
      const uint64_t word = short_tail_word(data, size);
      continuing += continuations_in(word);
      line_break = line_break || has_line_break(word);
    }
    return {total - continuing, line_break};
  }

  // A byte is a capital when its low seven bits lie in 'A'..'Z' and its top
  // bit is clear: adding to the low seven bits carries into bit 7 from 'A'
  // on, and again from past 'Z' on, with no carry across bytes.
  static uint64_t lower_ascii(uint64_t word) {
    const uint64_t low = word & (kLowBits * 0x7F);
    const uint64_t from_a = low + kLowBits * (0x80 - 'A');    // top bit: at least 'A'
    const uint64_t past_z = low + kLowBits * (0x80 - 'Z' - 1);  // top bit: past 'Z'
    const uint64_t capitals = from_a & ~past_z & ~word & kHighBits;
    return word | (capitals >> 2);  // 0x80 >> 2 is the case bit 0x20
  }
};

using Chosen = Words;

}  // namespace vesk::word_scan_paths
