// Positions of the wrapped text of `transform_source` told in the caller's
// text.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "vesk_source_file/line_index.h"
#include "vesk_text_size/text_size.h"

namespace tolvo::safe_eval {

/// Maps offsets of a wrapped text, which holds the caller's text after the
/// wrapper "(\n" of `offset` bytes, to the caller's text. The line index of
/// the wrapped text is built on the first request for a location.
class CallerPositions {
 public:
  /// `wrapped` must outlive this object.
  CallerPositions(std::string_view wrapped, vesk::TextSize offset) : wrapped_(wrapped), offset_(offset) {}

  /// `position` less the wrapper's length, floored at 0.
  size_t offset_of(vesk::TextSize position) const { return position > offset_ ? position - offset_ : 0; }

  /// The line and column of `position` in the wrapped text, less the
  /// wrapper's line. The column is unchanged: the caller's first line starts
  /// right after the wrapper's line feed. `position` must lie on a character
  /// boundary of the wrapped text.
  vesk::LineCol location_of(vesk::TextSize position);

 private:
  std::string_view wrapped_;
  vesk::TextSize offset_;
  std::optional<vesk::LineIndex> line_index_;
};

}  // namespace tolvo::safe_eval
