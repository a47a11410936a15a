// ErrorReport: an error placed in its text, with the lines it shows, and its
// rendered form (" --> line:col", the source line, the underline, "= message").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vesk_source_file/line_index.h"
#include "vesk_text_size/text_size.h"

namespace tolvo::peg {

using vesk::TextSize;

/// An error at a position or over a span of one text. Everything the rendered
/// text needs is computed from the text when the report is made, so the
/// report outlives the text.
struct ErrorReport {
  /// Byte offsets; `start == end` for a position.
  TextSize start = 0;
  TextSize end = 0;
  /// Whether the error covers a span rather than standing at a position.
  bool is_span = false;
  /// Counted as errors count lines: a CR LF pair is one line end (an offset
  /// between them is column 1 of the next line), a lone CR an ordinary
  /// character; columns count characters. For a position the end equals the
  /// start. A non-empty span that ends right after a line break ends on the
  /// line break character (the CR of a CR LF), one column right.
  vesk::LineCol start_line_col;
  vesk::LineCol end_line_col;
  /// The line at the start, as shown: its CR and LF characters removed, or,
  /// when the error's first (or last) character is a CR or LF, shown as
  /// "␍" and "␊"; of a long line only the excerpt around the start column
  /// (`vesk::line_excerpt`), a cut end shown as "…".
  std::string line;
  /// Characters of the shown line left out before `line` (0 when its head is
  /// not cut), and whether its head and tail were cut: the underline is
  /// placed under the excerpt with them.
  uint32_t line_first_kept = 0;
  uint32_t line_kept = 0;
  bool line_head_cut = false;
  bool line_tail_cut = false;
  /// For a span whose first and last characters lie on different lines, the
  /// line of its last character, as shown (CR and LF kept when `line` shows
  /// them as symbols, else shown as symbols); of a long line only the
  /// excerpt around the span's end column.
  std::optional<std::string> continued_line;
  /// Where `continued_line`'s excerpt lies in its line, as the four fields
  /// above say for `line`: the underline's end column on the last line is
  /// placed with them.
  uint32_t continued_first_kept = 0;
  uint32_t continued_kept = 0;
  bool continued_head_cut = false;
  bool continued_tail_cut = false;
  std::string message;

  friend bool operator==(const ErrorReport&, const ErrorReport&) = default;
};

/// A report at `position` of `text` (at most its length).
ErrorReport report_at_position(std::string_view text, TextSize position, std::string message);

/// A report over [start, end) of `text` (start <= end <= length).
ErrorReport report_at_span(std::string_view text, TextSize start, TextSize end, std::string message);

/// The rendered report, lines separated by LF, no trailing line break.
std::string render_report(const ErrorReport& report);

}  // namespace tolvo::peg
