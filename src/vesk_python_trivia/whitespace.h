// Blanks, line breaks and indentation around an offset of Python source.
//
// Python blanks are exactly space, tab and form feed; line feed and carriage
// return are line breaks, never blanks. Offsets must lie on character
// boundaries of the source and not after its end; anything else stops the
// call. Nothing here allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vesk_text_size/text_size.h"

namespace vesk {

/// Space, tab or form feed.
constexpr bool is_python_whitespace(char c) { return c == ' ' || c == '\t' || c == '\f'; }

/// `text` without leading and trailing blanks.
std::string_view trim_python_whitespace(std::string_view text);
/// `text` without leading blanks.
std::string_view trim_python_whitespace_start(std::string_view text);
/// `text` without trailing blanks.
std::string_view trim_python_whitespace_end(std::string_view text);

/// The number of line breaks after `offset`: walking forward, blanks are
/// skipped and each line feed, carriage return, or carriage return with line
/// feed counts one; the walk stops at any other character or the end.
uint32_t lines_after(TextSize offset, std::string_view source);

/// The number of line breaks before `offset`, walking backwards as
/// `lines_after` does forward (a carriage return before a line feed belongs
/// to it); 0 at offset 0.
uint32_t lines_before(TextSize offset, std::string_view source);

/// The text from the start of the line holding `offset` (see `line_start`) to
/// `offset`, when it consists of blanks only; none when any other character
/// lies between. The result is a slice of `source`.
std::optional<std::string_view> indentation_at_offset(TextSize offset, std::string_view source);

/// Whether `range` is exactly one of the parenthesized ranges collected from
/// the tokens of a parse (one (start, end) pair per parenthesized stretch).
/// `ParenthesizedRanges` is any set with `contains` whose key type is built
/// from the pair of offsets (start, end).
template <class ParenthesizedRanges>
bool is_parenthesized_range(const ParenthesizedRanges& parenthesized, TextRange range) {
  return parenthesized.contains(typename ParenthesizedRanges::key_type{range.start(), range.end()});
}

}  // namespace vesk
