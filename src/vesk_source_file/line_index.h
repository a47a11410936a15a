// LineIndex: the line starts of one text, for turning byte offsets into
// one-based rows and columns.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "vesk_text_size/text_size.h"

namespace vesk {

/// How columns are counted: in bytes when the whole text is ASCII, in
/// characters otherwise.
enum class LineIndexKind : uint8_t { Ascii, Utf8 };

/// A one-based row and column, as shown to users.
struct SourceLocation {
  uint32_t row = 1;
  uint32_t column = 1;

  friend constexpr bool operator==(SourceLocation, SourceLocation) = default;
};

/// The starts of the lines of one text. Immutable once built; shared by
/// reference count through `line_index_from_source_text`.
///
/// A line starts at offset 0, just after every line feed, and just after every
/// carriage return that is not followed by a line feed (a carriage return and
/// line feed pair starts one line, after the line feed). The index does not
/// keep the text: `source_location` takes it again and it must be the text the
/// index was built from.
class LineIndex {
 public:
  /// Builds the index of `text`. Stops with
  /// "assertion failed: u32::try_from(bytes.len()).is_ok()" when the length of
  /// `text` does not fit in 32 bits.
  explicit LineIndex(std::string_view text);

  /// The line starts in increasing order; the first is 0, one per line.
  std::span<const TextSize> line_starts() const { return line_starts_; }
  /// The number of lines (at least 1, also for an empty text).
  size_t line_count() const { return line_starts_.size(); }
  /// The room reserved for line starts (for memory accounting).
  size_t line_starts_capacity() const { return line_starts_.capacity(); }
  LineIndexKind kind() const { return kind_; }

  /// The one-based row and column of `offset` in `text`. The row is the
  /// number of the last line starting at or before `offset`; the column
  /// counts bytes (Ascii) or characters (Utf8) from the line start, plus 1. On
  /// the first line of a text that begins with U+FEFF the mark is not
  /// counted (the column never drops below 1). Stops when `offset` lies after
  /// the end of `text` or not on a character boundary.
  SourceLocation source_location(TextSize offset, std::string_view text) const;

  /// Equal line starts and the same kind (ASCII flag).
  friend bool operator==(const LineIndex&, const LineIndex&) = default;

 private:
  std::vector<TextSize> line_starts_;
  LineIndexKind kind_ = LineIndexKind::Ascii;
};

/// Builds the shared, immutable line index of `text` (see `LineIndex`).
std::shared_ptr<const LineIndex> line_index_from_source_text(std::string_view text);

}  // namespace vesk
