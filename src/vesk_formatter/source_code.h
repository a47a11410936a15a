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

/// The slice of `source` at `range`, after checking, in this order, that the
/// end lies inside the source ("Range end 9 out of bounds 3."), that the start
/// and the end lie on character boundaries ("The range start position 2 is not
/// a char boundary.", "The range end position 2 is not a char boundary.");
/// a failed check stops the call with its message.
SourceCodeSlice source_code_slice(std::string_view source, TextRange range);

/// The text of `slice` in `source`. Stops with "The range of this slice is out
/// of bounds. Did you provide the correct source code for this slice?" when
/// the slice ends after the source.
std::string_view source_code_slice_text(SourceCodeSlice slice, std::string_view source);

/// "SourceCodeSlice(3..8)".
std::string debug_text(SourceCodeSlice slice);

}  // namespace vesk
