// Columns and widths on a template text without scanning its lines: an index
// of the line breaks and of the characters before every 64th byte.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/failure.h"

namespace tolvo::template_formatter {

/// Character counts of one text (Unicode scalar values of valid UTF-8). A
/// column or a width on a short line of ASCII text is read from the bytes
/// around it; any other is read from an index built on the first such
/// question, in one pass after a quick look for bytes outside ASCII (a text
/// without any indexes only its line breaks: its counts are offsets). A
/// column or a line's remaining width then costs a binary search and at most
/// 63 bytes of counting, however long the line is, so a page written on one
/// line is not walked once per position asked about. The text must outlive
/// the index unchanged. Lookups remember where the last one landed, so one
/// index serves one thread.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  /// Whether `offset` starts a character or is the end of the text.
  bool is_boundary(uint64_t offset) const;
  /// The characters before `offset` (which must be at most the length).
  uint64_t characters_before(uint64_t offset) const;
  /// The start of the line holding `offset`: just after the nearest "\n" or
  /// "\r" before it, or 0.
  uint64_t line_start(uint64_t offset) const;
  /// The end of the line holding `offset`: the first "\n" or "\r" at or
  /// after it, or the length.
  uint64_t line_end(uint64_t offset) const;
  /// The characters between the start of the line holding `position` and
  /// it; `position` is a boundary.
  uint64_t column(uint64_t position) const;
  /// The characters from `offset` to the end of its line; `offset` is a
  /// boundary.
  uint64_t width_to_line_end(uint64_t offset) const;

  /// How far the bytes around a position are read before the index is
  /// built instead.
  static constexpr uint64_t kNearby = 256;

 private:
  // Builds the index unless it is built.
  void build() const;
  // The characters from the start of the line holding `position` to it,
  // when that line start lies at most `kNearby` bytes back and every byte
  // between is ASCII; none otherwise.
  std::optional<uint64_t> nearby_column(uint64_t position) const;
  // The characters from `offset` to the end of its line, when that end lies
  // at most `kNearby` bytes on and every byte between is ASCII.
  std::optional<uint64_t> nearby_width(uint64_t offset) const;

  std::string_view text_;
  mutable bool built_ = false;
  mutable std::vector<uint64_t> breaks_;       // offsets of every "\n" and "\r" byte, ascending
  mutable std::vector<uint64_t> checkpoints_;  // characters before byte 64 * i
  mutable size_t last_break_ = 0;              // the last answer of `breaks_from`
  mutable bool single_byte_ = false;           // no character takes more than one byte: counts are offsets

  // The number of line breaks before `offset`.
  size_t breaks_from(uint64_t offset) const;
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
