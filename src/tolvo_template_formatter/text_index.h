// Columns and widths on a template text, read from the text's line index
// instead of by scanning its lines.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "tolvo_template_formatter/failure.h"
#include "vesk_source_file/line_index.h"

namespace tolvo::template_formatter {

/// Character counts of one text (Unicode scalar values of valid UTF-8) as
/// the layout asks for them: a line ends at each "\n" and at each "\r" (a
/// "\r\n" pair ends two lines, the second one empty), and columns count the
/// characters before a position on its line, from 0. The line index
/// (`vesk::LineReader`) is built at the first question, so a column or a
/// line's remaining width costs a search and at most 255 bytes of counting,
/// however long the line is, and a page written on one line is not walked
/// once per position asked about. The text must outlive the index
/// unchanged. Lookups remember where the last one landed, so one index
/// serves one thread.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  /// Whether `offset` starts a character or is the end of the text.
  bool is_boundary(uint64_t offset) const;
  /// The characters before `offset` (which must be at most the length).
  uint64_t characters_before(uint64_t offset) const { return lines().characters_before(at(offset)); }
  /// The start of the line holding `offset`: just after the nearest "\n" or
  /// "\r" before it, or 0.
  uint64_t line_start(uint64_t offset) const { return lines().line_start(at(offset)); }
  /// The end of the line holding `offset`: the first "\n" or "\r" at or
  /// after it, or the length.
  uint64_t line_end(uint64_t offset) const;
  /// The characters between the start of the line holding `position` and
  /// it; `position` is a boundary.
  uint64_t column(uint64_t position) const;
  /// The characters from `offset` to the end of its line; `offset` is a
  /// boundary.
  uint64_t width_to_line_end(uint64_t offset) const;

 private:
  // The reader of the text, built at the first call.
  const vesk::LineReader& lines() const {
    if (!lines_) lines_.emplace(text_, vesk::LineBreaks::EachByte);
    return *lines_;
  }
  static vesk::TextSize at(uint64_t offset) { return static_cast<vesk::TextSize>(offset); }

  std::string_view text_;
  mutable std::optional<vesk::LineReader> lines_;
};

/// The column of `position` in the index's text: the characters between the
/// start of its line and it. A position inside a character (or past the end)
/// fails with kind `SourceSpan`, range (position, position) and "layout
/// position is not valid UTF-8 source".
std::expected<uint64_t, TemplateFormatFailure> layout_column(const TextIndex& index, uint64_t position);

/// The characters from `offset` to the end of its line, as `suffix_width`
/// counts them (same failure), read from the index.
std::expected<uint64_t, TemplateFormatFailure> suffix_width(const TextIndex& index, uint64_t offset);

}  // namespace tolvo::template_formatter
