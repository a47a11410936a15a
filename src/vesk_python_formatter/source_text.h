// Source slices as the rules write them: names, attribute names and string
// bodies, most of them a few bytes of printable ASCII.
#pragma once

#include <cstdint>
#include <cstring>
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

namespace detail {

// The high bit of each byte of `word` that is not printable ASCII (0x20 to
// 0x7E); zero when all are. A byte of 0x80 or more sets its own bit; below
// that no carry or borrow crosses a byte, so 0x7F shows as a carry into the
// high bit and a byte below 0x20 as a borrow.
template <class Word>
constexpr Word unprintable_bytes(Word word) {
  constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
  constexpr Word kHigh = kOnes * 0x80;
  return (word | (word + kOnes) | ((word - kOnes * 0x20) & ~word)) & kHigh;
}

template <class Word>
Word load_word(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof(Word));
  return word;
}

}  // namespace detail

/// Whether `text` of at most 16 bytes is all printable ASCII, read as two
/// overlapping words.
inline bool short_text_is_printable(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  if (n >= 8) return (detail::unprintable_bytes(detail::load_word<uint64_t>(p)) |
                      detail::unprintable_bytes(detail::load_word<uint64_t>(p + n - 8))) == 0;
  if (n >= 4) return (detail::unprintable_bytes(detail::load_word<uint32_t>(p)) |
                      detail::unprintable_bytes(detail::load_word<uint32_t>(p + n - 4))) == 0;
  bool printable = true;
  for (size_t i = 0; i < n; ++i) printable &= static_cast<unsigned char>(p[i] - 0x20) < 0x5F;
  return printable;
}

/// `text_width(text, tab_width)`: a text of at most 16 bytes of printable
/// ASCII (a name, most string bodies) is its length, found here without the
/// general measure; anything else goes to `text_width`.
inline TextWidth source_text_width(std::string_view text, uint8_t tab_width) {
  if (text.size() <= 16 && short_text_is_printable(text)) return TextWidth::of(text.size());
  return text_width(text, tab_width);
}

/// The source slice element of `range` of `source` with its width.
inline FormatElement source_slice_element(std::string_view source, TextRange range, uint8_t tab_width) {
  const SourceCodeSlice slice = checked_source_slice(source, range);
  const std::string_view text = source.substr(slice.start, slice.end - slice.start);
  return FormatElement::source_code_slice(slice, source_text_width(text, tab_width));
}

}  // namespace vesk
