// Where a UTF-8 character may start: the one boundary test of the formatter.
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

}  // namespace tolvo::template_formatter
