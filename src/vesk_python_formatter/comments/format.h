// Writing comments: normalised comment text, leading comments with the empty
// lines after them, trailing comments as line suffixes that keep the rest of
// the line's width decisions honest, and the empty lines the source had.
//
// Every writer marks each comment it writes `formatted` and skips comments
// already formatted, so a comment is written once even when several rules
// could reach it. Each returns the first error and writes nothing more.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// A comment's normalised text: a prefix of its source text when nothing had
/// to change, else a new string.
struct NormalizedComment {
  std::string_view borrowed;  // when `owned` is unused
  std::string owned;
  bool is_borrowed = true;

  std::string_view text() const { return is_borrowed ? borrowed : std::string_view(owned); }
};

/// The normalised text of `comment`: trailing white space removed and a space
/// put after the `#` where needed ("#comment" becomes "# comment"; "#!", "#:",
/// "##", "#'", "#|" and "# " comments stay as they are; a no-break space after
/// the `#` is handled as the space). Fails with the syntax error "Didn't find
/// expected comment token `#`" for a text that does not start with `#`.
std::expected<NormalizedComment, FormatError> normalize_comment(const SourceComment& comment,
                                                                std::string_view source);

/// Writes `text` as an `OwnedText` element with its width (tab: the indent
/// width).
FormatResult text_with_width(PyFormatter& f, std::string_view text);

/// Writes a normalised comment (a source slice when it is borrowed), with
/// source markers at its start and end when source positions are on.
FormatResult write_normalized_comment(PyFormatter& f, const NormalizedComment& text, TextRange range);

/// Writes the normalised text of `comment`, nothing around it.
FormatResult format_comment(PyFormatter& f, const SourceComment& comment);

/// Writes the line break or empty lines that replace `line_breaks` line
/// breaks of the source, by the context's node level.
FormatResult empty_lines(PyFormatter& f, uint32_t line_breaks);

/// Writes the comments not yet formatted as leading comments, each followed
/// by the line breaks it had after it, and marks them formatted.
FormatResult write_leading_comments(PyFormatter& f, std::span<const SourceComment> comments);
/// As `write_leading_comments`; nothing to do (the common case) is answered
/// here.
inline FormatResult format_leading_comments(PyFormatter& f, std::span<const SourceComment> comments) {
  if (comments.empty()) return {};
  return write_leading_comments(f, comments);
}
/// The leading comments of `node`, written as above.
FormatResult format_leading_comments(PyFormatter& f, NodeRef node);

/// Writes the comments not yet formatted as trailing comments: end-of-line
/// comments after two spaces at the end of the line, and from the first
/// own-line comment on, each on a line of its own with the empty lines it had
/// before it. Marks them formatted.
FormatResult write_trailing_comments(PyFormatter& f, std::span<const SourceComment> comments);
/// As `write_trailing_comments`; nothing to do is answered here.
inline FormatResult format_trailing_comments(PyFormatter& f, std::span<const SourceComment> comments) {
  if (comments.empty()) return {};
  return write_trailing_comments(f, comments);
}

/// The width an end-of-line comment reserves at the end of its line: 0 for a
/// pragma comment (with the alternate layout, only the part before the first
/// pragma counts), else 2 plus its display width.
uint32_t reserved_comment_width(std::string_view normalized, const PythonFormatOptions& options);

/// Writes `comment` as an end-of-line comment: a line suffix of two spaces and
/// its text, reserving its width, then `ExpandEnclosing`.
FormatResult trailing_end_of_line_comment(PyFormatter& f, const SourceComment& comment);

}  // namespace vesk
