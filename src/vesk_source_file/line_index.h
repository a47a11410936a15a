// LineIndex: the line starts of one text, for turning byte offsets into
// one-based lines and columns; LineReader: an index with its text, for many
// lookups in (mostly) text order.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "vesk_source_file/word_scans.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// How columns are counted: in bytes when the whole text is ASCII, in
/// characters otherwise.
enum class LineIndexKind : uint8_t { Ascii, Utf8 };

/// Which bytes end a line. Every kind counts columns in characters (Unicode
/// scalar values, found by the bytes that do not continue a UTF-8 sequence).
enum class LineBreaks : uint8_t {
  /// A line feed, a carriage return, or a carriage return and line feed
  /// pair (one break, the next line starting after the line feed).
  Any,
  /// A line feed alone; a carriage return is an ordinary character.
  LineFeed,
  /// Each line feed and each carriage return: a carriage return and line
  /// feed pair ends two lines, the second one empty.
  EachByte,
};

/// A one-based line and column, as shown to users; (0, 0) until set. The
/// one type of every line and column of the libraries.
struct LineCol {
  uint64_t line = 0;
  uint64_t column = 0;

  friend constexpr bool operator==(const LineCol&, const LineCol&) = default;
};

/// A stretch of an earlier text that a new text holds unchanged: the bytes
/// [`start`, `end`) of the earlier text are those at `start` + `shift` of the
/// new one.
struct UnchangedStretch {
  TextSize start;
  TextSize end;
  int64_t shift;
};

/// The starts of the lines of one text. Immutable once built, so one index
/// serves any number of threads; shared by reference count through
/// `line_index_from_source_text`.
///
/// A line starts at offset 0 and just after every line break (`LineBreaks`).
/// The index does not keep the text: the lookups take it again and it must
/// be the text the index was built from. For a text longer than 256 bytes
/// the index also keeps the number of lines that start before every 256th
/// byte, so that a lookup, in whatever order, seeks its line among the few
/// that start in its block; in a text that is not ASCII, the characters
/// before every 256th byte, so that a column costs at most 255 bytes of
/// counting however long its line is.
class LineIndex {
 public:
  /// Builds the index of `text`, lines ending at `breaks`. Stops with
  /// "assertion failed: u32::try_from(bytes.len()).is_ok()" when the length
  /// of `text` does not fit in 32 bits.
  explicit LineIndex(std::string_view text, LineBreaks breaks = LineBreaks::Any);
  /// The index of `text`, an edit of the text of `earlier` (built from
  /// `earlier_text`) that holds the `unchanged` stretches of it (in order,
  /// the last one running to the end of both texts) and new bytes between
  /// them: the line starts inside the stretches are those of `earlier`,
  /// moved, and only the new bytes are read. Line feeds alone must end the
  /// lines of `earlier`; stretches that do not make up `text` so, or a text
  /// that is not ASCII, give the index built from `text` alone.
  LineIndex(std::string_view text, const LineIndex& earlier, std::string_view earlier_text,
            std::span<const UnchangedStretch> unchanged);

  /// The line starts in increasing order; the first is 0, one per line.
  std::span<const TextSize> line_starts() const { return line_starts_; }
  /// The number of lines (at least 1, also for an empty text).
  size_t line_count() const { return line_starts_.size(); }
  /// The room reserved for line starts (for memory accounting).
  size_t line_starts_capacity() const { return line_starts_.capacity(); }
  /// The room reserved for the counts of lines and characters by block
  /// (4 bytes each; for memory accounting).
  size_t block_counts_capacity() const { return block_lines_.capacity() + block_characters_.capacity(); }
  LineIndexKind kind() const { return kind_; }
  LineBreaks breaks() const { return breaks_; }

  /// The index into `line_starts()` of the line holding `offset`: the last
  /// line starting at or before it.
  size_t line_of(TextSize offset) const;

  /// The characters of `text` before `offset` (at most its length).
  uint32_t characters_before(TextSize offset, std::string_view text) const {
    if (kind_ == LineIndexKind::Ascii) return offset;
    return block_characters_[offset >> kBlockBits] +
           count_characters(text.substr(offset >> kBlockBits << kBlockBits, offset & kBlockMask));
  }
  /// The characters of `text` in [from, to) (from <= to <= its length).
  uint32_t characters_between(TextSize from, TextSize to, std::string_view text) const;

  /// The one-based line and column of `offset` in `text`. The line is the
  /// number of the last line starting at or before `offset`; the column
  /// counts characters from the line start, plus 1. On the first line of a
  /// text that begins with U+FEFF the mark is not counted (the column never
  /// drops below 1). Stops when `offset` lies after the end of `text` or not
  /// on a character boundary.
  LineCol source_location(TextSize offset, std::string_view text) const;

  /// Equal line starts, the same kind (ASCII flag) and the same breaks.
  friend bool operator==(const LineIndex& a, const LineIndex& b) {
    return a.kind_ == b.kind_ && a.breaks_ == b.breaks_ && a.line_starts_ == b.line_starts_;
  }

  /// A block of bytes whose characters are counted ahead: 2^kBlockBits.
  static constexpr uint32_t kBlockBits = 8;
  static constexpr uint32_t kBlockMask = (uint32_t{1} << kBlockBits) - 1;

 private:
  /// Fills the line starts, the kind and the block counts from `text`.
  void index_text(std::string_view text);
  /// Fills `block_lines_` from the line starts, for a text of `size` bytes.
  void count_lines_by_block(size_t size);
  /// Fills the line starts from `earlier` and the new bytes; false, with
  /// nothing filled, when the stretches do not make up the text or it is
  /// not ASCII.
  bool index_edit(std::string_view text, const LineIndex& earlier, std::string_view earlier_text,
                  std::span<const UnchangedStretch> unchanged);

  std::vector<TextSize> line_starts_;
  /// The line starts at or before byte i * 256, for every i up to one past
  /// the block that holds the text's end; empty for a text of one block.
  std::vector<uint32_t> block_lines_;
  /// Characters before byte i * 256, for every i up to the block that holds
  /// the text's end; empty for an ASCII text, where a count is an offset.
  std::vector<uint32_t> block_characters_;
  LineIndexKind kind_ = LineIndexKind::Ascii;
  LineBreaks breaks_ = LineBreaks::Any;
};

/// The line (1 + the line feeds before `offset`) and column (1 + the
/// characters that start between the last of them and `offset`) of
/// `offset`, at most the length of `text`, read from the text itself: for a
/// single lookup, where building an index would cost more than it saves. A
/// carriage return is an ordinary character; an offset inside a character
/// counts the character it cuts.
LineCol line_col_at(std::string_view text, size_t offset);

/// Builds the shared, immutable line index of `text` (see `LineIndex`).
std::shared_ptr<const LineIndex> line_index_from_source_text(std::string_view text);

/// A line index together with the text it indexes, for lookups that come
/// mostly in text order (a parser's tokens, a formatter's layout): each
/// remembers the line it landed on and the column it counted, so that the
/// next lookup on that line or a few lines on takes no search and counts
/// only the bytes since. Columns count characters, a byte order mark among
/// them. Refers to the text, which must outlive it unchanged. The memory
/// makes a reader serve one thread; copies and moves keep it valid.
class LineReader {
 public:
  LineReader(std::string_view text, LineBreaks breaks) : text_(text), index_(text, breaks) {}
  /// The reader of `text`, an edit of the text of `earlier` (see the edit
  /// constructor of `LineIndex`).
  LineReader(std::string_view text, const LineReader& earlier, std::span<const UnchangedStretch> unchanged)
      : text_(text), index_(text, earlier.index_, earlier.text_, unchanged) {}

  std::string_view text() const { return text_; }
  const LineIndex& index() const { return index_; }

  /// The one-based line and column of `offset` (at most the text's length).
  LineCol location(TextSize offset) const {
    // Most lookups of an ASCII text fall on the line of the lookup before
    // or on the line after it: they are answered here, without a call.
    const std::span<const TextSize> starts = index_.line_starts();
    const size_t line = last_line_;
    if (index_.kind() == LineIndexKind::Ascii && offset >= starts[line] && offset <= text_.size()) {
      if (!reaches_line(line + 1, offset)) return {static_cast<uint32_t>(line + 1), offset - starts[line] + 1};
      if (!reaches_line(line + 2, offset)) {
        last_line_ = line + 1;
        return {static_cast<uint32_t>(line + 2), offset - starts[line + 1] + 1};
      }
    }
    return find_location(offset);
  }

  /// The index of the line holding `offset` (at most the text's length)
  /// in `index().line_starts()`.
  size_t line(TextSize offset) const;
  /// The start of the line holding `offset`.
  TextSize line_start(TextSize offset) const { return index_.line_starts()[line(offset)]; }
  /// The characters of the text before `offset`.
  uint32_t characters_before(TextSize offset) const { return index_.characters_before(offset, text_); }

 private:
  /// `location` of an offset off the last line looked up, or in a text that
  /// is not ASCII.
  LineCol find_location(TextSize offset) const;

  /// Whether `offset` lies at or past the start of the line of index
  /// `line` (false when the text has no such line).
  bool reaches_line(size_t line, TextSize offset) const {
    return line < index_.line_count() && offset >= index_.line_starts()[line];
  }

  std::string_view text_;
  LineIndex index_;
  /// The line of the last lookup (an index into the line starts).
  mutable size_t last_line_ = 0;
  /// The last column counted, at `last_offset_` on the line of index
  /// `last_column_line_` (none yet: past every line), so that lookups in
  /// text order along a long line count each byte about once.
  mutable size_t last_column_line_ = static_cast<size_t>(-1);
  mutable TextSize last_offset_ = 0;
  mutable uint32_t last_column_ = 1;
};

}  // namespace vesk
