// Slices of the run's source text that elements print without copying.
#pragma once

#include <string>
#include <string_view>

#include "vesk_text_size/text_size.h"

namespace vesk {

/// The half-open byte range start..end of the run's source text.
struct SourceCodeSlice {
  TextSize start = 0;
  TextSize end = 0;

  TextRange range() const { return TextRange(start, end); }
  friend bool operator==(SourceCodeSlice, SourceCodeSlice) = default;
};

namespace detail {

/// Whether a character of `source` starts at `offset` (or `offset` is 0 or
/// lies at or past its end).
inline bool is_char_boundary(std::string_view source, TextSize offset) {
  return offset == 0 || offset >= source.size() || (static_cast<unsigned char>(source[offset]) & 0xC0) != 0x80;
}

/// Stops with the message of the first check of `source_code_slice` that
/// `range` fails; requires a range that fails one.
[[noreturn]] void stop_bad_source_slice(std::string_view source, TextRange range);

}  // namespace detail

/// The slice of `source` at `range`, after checking, in this order, that the
/// end lies inside the source ("Range end 9 out of bounds 3."), that the start
/// and the end lie on character boundaries ("The range start position 2 is not
/// a char boundary.", "The range end position 2 is not a char boundary.");
/// a failed check stops the call with its message. The checks are made
/// inline; only a failure calls out.
inline SourceCodeSlice source_code_slice(std::string_view source, TextRange range) {
  if (range.end() > source.size() || !detail::is_char_boundary(source, range.start()) ||
      !detail::is_char_boundary(source, range.end())) [[unlikely]]
    detail::stop_bad_source_slice(source, range);
  return {range.start(), range.end()};
}

/// The text of `slice` in `source`. Stops with "The range of this slice is out
/// of bounds. Did you provide the correct source code for this slice?" when
/// the slice ends after the source.
std::string_view source_code_slice_text(SourceCodeSlice slice, std::string_view source);

/// "SourceCodeSlice(3..8)".
std::string debug_text(SourceCodeSlice slice);

}  // namespace vesk
