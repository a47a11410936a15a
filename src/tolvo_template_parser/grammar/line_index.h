// Lines and columns of byte offsets in one UTF-8 text.
//
// Two ways of counting lines exist side by side: matches count LF only (a CR
// is an ordinary character), grammar errors and their rendered reports count
// CR LF as one line end. Columns always count characters (Unicode scalar
// values, found by their lead bytes), the first character of a line being 1.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vesk_text_size/text_size.h"

namespace tolvo::peg {

using vesk::TextSize;

/// A 1-based line and column.
struct LineCol {
  uint32_t line = 1;
  uint32_t column = 1;

  friend bool operator==(LineCol, LineCol) = default;
};

/// A stretch of an earlier text that a new text holds unchanged: the bytes
/// [`start`, `end`) of the earlier text are those at `start` + `shift` of
/// the new one.
struct UnchangedStretch {
  TextSize start;
  TextSize end;
  int64_t shift;
};

/// Line and column lookups for match positions: the line is 1 plus the number
/// of LF before the offset, the column 1 plus the number of characters since
/// the last LF. Built once in O(n); each lookup costs a bisection (none when
/// it falls on the line of the lookup before, as lookups in text order do)
/// and at most two partial blocks of 256 bytes of counting (none in an ASCII
/// text; only the bytes since the lookup before when it was on the same line
/// and not far behind), so a one-line text of any length stays cheap. Refers to the text, which must
/// outlive the index. Not for use by two threads at once.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  /// The index of `text`, an edit of the text of `earlier` that holds the
  /// `unchanged` stretches of it (in order, the last one running to the end
  /// of both texts) and new bytes between them: the line starts inside the
  /// stretches are those of `earlier`, moved, and only the new bytes are
  /// read. Stretches that do not make up `text` so, or a text that is not
  /// ASCII, give the index built from `text` alone.
  LineIndex(std::string_view text, const LineIndex& earlier, std::span<const UnchangedStretch> unchanged);

  /// `offset` must not exceed the text's length.
  LineCol line_col(TextSize offset) const {
    // Most lookups of an ASCII text fall on the line of the lookup before or
    // on the line after it: they are answered here, without a call.
    const size_t index = last_line_;
    if (ascii_ && offset >= line_starts_[index] && offset <= text_.size()) {
      if (!reaches_line(index + 1, offset)) return {static_cast<uint32_t>(index + 1), offset - line_starts_[index] + 1};
      if (!reaches_line(index + 2, offset)) {
        last_line_ = index + 1;
        return {static_cast<uint32_t>(index + 2), offset - line_starts_[index + 1] + 1};
      }
    }
    return find_line_col(offset);
  }

 private:
  /// `line_col` when the offset lies off the last line looked up or the
  /// text is not ASCII.
  LineCol find_line_col(TextSize offset) const;

  /// Fills the line starts (and block sums) from the text alone.
  void index_text();
  /// Fills them from `earlier` and the new bytes; false, with nothing
  /// filled, when the stretches do not make up the text or it is not ASCII.
  bool index_edit(const LineIndex& earlier, std::span<const UnchangedStretch> unchanged);

  /// Characters in [0, offset).
  uint32_t chars_before(TextSize offset) const;

  /// Whether `offset` lies at or past the start of the line of index `line`
  /// (false when the text has no such line).
  bool reaches_line(size_t line, TextSize offset) const {
    return line < line_starts_.size() && offset >= line_starts_[line];
  }

  std::string_view text_;
  /// Offset 0 and the offset after every LF, ascending.
  std::vector<TextSize> line_starts_;
  /// Characters before the start of each block of 256 bytes.
  std::vector<uint32_t> block_chars_;
  /// Whether every byte is ASCII: columns are then byte distances.
  bool ascii_ = false;
  /// The line of the last lookup (an index into `line_starts_`).
  mutable size_t last_line_ = 0;
  /// The last column counted, at `last_offset_` on the line of index
  /// `last_column_line_` (none yet: past every line), so that lookups in
  /// text order along a long line count each byte about once.
  mutable size_t last_column_line_ = static_cast<size_t>(-1);
  mutable TextSize last_offset_ = 0;
  mutable uint32_t last_column_ = 1;
};

/// Line and column of `offset` the way errors count them: CR LF is one line
/// end, so an offset between its CR and its LF is column 1 of the next line;
/// a lone CR is an ordinary character. O(offset). `offset` must not exceed
/// the text's length.
LineCol error_line_col(std::string_view text, TextSize offset);

/// Number of characters (non-continuation bytes) in `text`.
uint32_t count_chars(std::string_view text);

}  // namespace tolvo::peg
