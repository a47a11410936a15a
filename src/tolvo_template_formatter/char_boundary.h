// Where a UTF-8 character may start: the one boundary test of the formatter,
// and the character count it implies.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tolvo::template_formatter {

/// Whether `offset` is a character boundary of `source`: 0, its length, or
/// below its length on a byte that does not continue a UTF-8 sequence.
inline bool is_char_boundary(std::string_view source, uint64_t offset) {
  if (offset == 0 || offset == source.size()) return true;
  return offset < source.size() && (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80;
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
  for (; left > 0; ++at, --left) continuing += (static_cast<unsigned char>(*at) & 0xC0) == 0x80;
  return text.size() - continuing;
}

}  // namespace tolvo::template_formatter
