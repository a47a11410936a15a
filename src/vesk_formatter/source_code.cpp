// Checked slices of the source text.
#include "vesk_formatter/source_code.h"

#include "vesk_support/stop.h"

namespace vesk {
namespace detail {

void stop_bad_source_slice(std::string_view source, TextRange range) {
  // Must come first: `is_char_boundary` accepts offsets at or past the end, so 5..9 in a 3-byte
  // source would otherwise be reported as a boundary failure.
  if (range.end() > source.size())
    stop("Range end " + std::to_string(range.end()) + " out of bounds " + std::to_string(source.size()) + ".");
  if (!is_char_boundary(source, range.start()))
    stop("The range start position " + std::to_string(range.start()) + " is not a char boundary.");
  // The only check left, which `range` fails.
  stop("The range end position " + std::to_string(range.end()) + " is not a char boundary.");
}

}  // namespace detail

std::string_view source_code_slice_text(SourceCodeSlice slice, std::string_view source) {
  // The fields are public, so their order is checked too; the subtraction below relies on it.
  // Character boundaries are not rechecked.
  if (slice.end > source.size() || slice.start > slice.end)
    stop("The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
  // A view into `source`, valid only while that text lives.
  return source.substr(slice.start, slice.end - slice.start);
}

std::string debug_text(SourceCodeSlice slice) {
  std::string out = "SourceCodeSlice(";
  // Appends to `out`, hence its place between the literals.
  text_range_debug(TextRange(slice.start, slice.end), out);
  out += ")";
  return out;
}

}  // namespace vesk
