// Source slices as the rules write them: names, attribute names and string
// bodies, most of them a few bytes of printable ASCII.
#pragma once

#include <cstdint>
#include <string_view>

#include "vesk_formatter/format_element.h"
#include "vesk_formatter/source_code.h"

namespace vesk {

/// `source_code_slice(source, range)`, with its checks made inline: the
/// checking function (and its stop messages) is reached only when a check
/// fails.
inline SourceCodeSlice checked_source_slice(std::string_view source, TextRange range) {
  auto boundary = [&](TextSize offset) {
    return offset >= source.size() || (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80;
  };
  if (range.end() > source.size() || !boundary(range.start()) || !boundary(range.end())) [[unlikely]]
    return source_code_slice(source, range);
  return {range.start(), range.end()};
}

/// `text_width(text, tab_width)`: a short text of printable ASCII (a name,
/// most string bodies) is its length, counted here without the general
/// measure; anything else goes to `text_width`.
inline TextWidth source_text_width(std::string_view text, uint8_t tab_width) {
  constexpr size_t kShort = 32;
  if (text.size() <= kShort) {
    bool printable = true;
    for (const char c : text) printable &= static_cast<unsigned char>(c - 0x20) < 0x5F;
    if (printable) return TextWidth::of(text.size());
  }
  return text_width(text, tab_width);
}

/// The source slice element of `range` of `source` with its width.
inline FormatElement source_slice_element(std::string_view source, TextRange range, uint8_t tab_width) {
  const SourceCodeSlice slice = checked_source_slice(source, range);
  return FormatElement::source_code_slice(slice,
                                          source_text_width(source.substr(slice.start, slice.end - slice.start), tab_width));
}

}  // namespace vesk
