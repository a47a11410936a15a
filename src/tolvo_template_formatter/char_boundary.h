// Where a UTF-8 character may start: the one boundary test of the formatter,
// and the character count it implies.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvo::template_formatter {

/// Whether `offset` is a character boundary of `source`: 0, its length, or
/// below its length on a byte that does not continue a UTF-8 sequence.
inline bool is_char_boundary(std::string_view source, uint64_t offset) {
  if (offset == 0 || offset == source.size()) return true;
  return offset < source.size() && (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80;
}

/// The number of characters (Unicode scalar values) of UTF-8 `text`: its
/// bytes that do not continue a sequence.
inline uint64_t character_count(std::string_view text) {
  uint64_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

}  // namespace tolvo::template_formatter
