// Where a UTF-8 character may start: the one boundary test of the formatter,
// and the character count it implies.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk_support/word_loads.h"
#include "vesk_source_file/word_scans.h"

namespace tolvo::template_formatter {

/// Whether `offset` is a character boundary of `source`: 0, its length, or
/// below its length on a byte that does not continue a UTF-8 sequence.
[[gnu::always_inline]] inline bool is_char_boundary(std::string_view source, uint64_t offset) {
  // Most offsets asked about lie inside the text, on a character's first byte.
  if (offset < source.size()) return (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80 || offset == 0;
  return offset == source.size();
}

// The character count and the measure of a text (word_scans.h), and the
// load of a text's last bytes (word_loads.h), under the formatter's names.
using vesk::count_characters;
using vesk::measure_text;
using vesk::short_tail_word;
using vesk::TextMeasure;

}  // namespace tolvo::template_formatter
