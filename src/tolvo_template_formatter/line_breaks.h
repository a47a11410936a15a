// The text rules around Python code placed into a template: the template's
// newline, line-break normalisation, the width left on a line and the text of
// an expression element `{{ ... }}`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/failure.h"

namespace tolvo::template_formatter {

/// The template's newline: decided by the first line break of `source`
/// ("\n", "\r\n" or a lone "\r"); "\n" when there is none.
std::string_view newline_of(std::string_view source);

/// Whether `text` holds a "\n" or a "\r".
inline bool has_line_break(std::string_view text) {
  return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

/// `text` with every "\r\n" and lone "\r" turned into "\n". A text without
/// "\r" comes back as a view of itself (no copy); otherwise the view is of
/// `storage`, which receives the new text.
std::string_view normalize_newlines(std::string_view text, std::string& storage);
/// The same, as an owned text.
std::string normalize_newlines(std::string_view text);

/// The number of characters from `offset` to the end of its line (before the
/// first "\n" or "\r", or the end of `source`). An offset inside a character
/// fails with kind `SourceSpan`, range (offset, offset).
std::expected<uint64_t, TemplateFormatFailure> suffix_width(std::string_view source, uint64_t offset);

/// The replacement text of an expression element for the provider's result
/// `formatted`, the element's layout `column`, the template's `newline` and
/// whether the element was written over several lines: "{{ x }}" on one line,
/// else "{{", the expression's lines indented `column` + 2, and "}}" at
/// `column`. Lines that begin inside a string literal keep their text.
std::string expression_element_text(std::string_view formatted, uint64_t column, std::string_view newline,
                                    bool was_multiline);

/// Half-open byte spans of the string literals of `text` (a string or bytes
/// token, or an f-string or t-string from its start token to its end token),
/// in order, as the Python lexer sees `text` inside brackets. A line that
/// begins strictly inside one of them is part of the literal's value.
struct StringSpan {
  uint64_t start = 0;
  uint64_t end = 0;
};
std::vector<StringSpan> string_literal_spans(std::string_view text);

/// Walks line starts in increasing order and tells which begin inside one of
/// `spans`.
class StringLineFilter {
 public:
  explicit StringLineFilter(const std::vector<StringSpan>& spans) : spans_(spans) {}
  /// Whether the line starting at `offset` (not below any earlier query)
  /// begins inside a string literal.
  bool inside(uint64_t offset) {
    while (next_ < spans_.size() && spans_[next_].end <= offset) ++next_;
    return next_ < spans_.size() && spans_[next_].start < offset;
  }

 private:
  const std::vector<StringSpan>& spans_;
  size_t next_ = 0;
};

/// Re-indents the "\n"-separated `text` for placing: the first line as it
/// is, then for every further line `newline`, `indent` spaces (none for a
/// line that begins inside a string literal) and the line.
void append_placed_lines(std::string_view text, uint64_t indent, std::string_view newline, std::string& out);

}  // namespace tolvo::template_formatter
