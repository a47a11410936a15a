// The built-in Python expression provider: formats one Python expression of a
// template with the Python formatting rules and proves the result equal to
// the input (same syntax tree, same comments in the same places).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_formatter/failure.h"
#include "vesk_python_ast/token.h"
#include "vesk_python_parser/parse_error.h"

namespace tolvo::template_formatter {

/// The pinned identity of the built-in provider.
inline constexpr std::string_view kPythonExpressionProvider = "vesk@0.16.2+5b48a04097";

/// What is remembered of one comment of an expression; two expressions keep
/// their comments when their record lists are equal.
struct PythonCommentRecord {
  std::string text;  // without one leading "#", trimmed of white space
  /// The nearest significant token before / after the comment as
  /// "Kind:text" (e.g. "Name:x"); absent when there is none.
  std::optional<std::string> preceding_token;
  std::optional<std::string> following_token;
  bool same_line = false;  // no line break between the preceding token and the comment

  friend bool operator==(const PythonCommentRecord&, const PythonCommentRecord&) = default;
};

/// A formatted expression and the widths at which the same text comes back.
struct FormattedExpression {
  std::string text;
  /// The same `text` comes back for every width whose line width (the width
  /// plus 2, saturated as the provider saturates it) is at least this: 0 when
  /// the same text comes back whatever the width (a suppressed or an empty
  /// expression, unchanged; a name or an attribute chain); the columns of the printed wrapper when it was printed
  /// on one line of printable ASCII within its line width (a layout that fits
  /// is printed flat, so every width it fits gives the same line);
  /// `kExactWidth` when only the width asked for is known.
  uint64_t same_from_line_width = kExactWidth;
  /// Set when the text asked for was written over lines whose every line
  /// break lies between tokens (none in a string or an f-string): then every
  /// text that differs from it only in the spaces and tabs that open its
  /// lines, or in how its line breaks are written ("\r\n", a lone "\r" or
  /// "\n", which the provider reads alike), gets this answer at the same
  /// width. Such texts lex into the same
  /// tokens with the same line breaks between them (the lexer skips those
  /// blanks inside brackets and on blank or comment lines), so they parse
  /// into the same tree with the same comments; and the rules read nothing
  /// else of an expression: comments are placed by their neighbours and the
  /// line breaks around them (columns only count in statement bodies, which
  /// an expression has none of). The passes of a run re-indent an expression
  /// each time the element around it moves.
  bool same_when_reindented = false;
  /// Set when the rules cannot lay the expression out without moving one of
  /// its comments to another token (they put a comment written after a
  /// keyword or an operator at the end of the line, behind what follows), or
  /// when the text is an expression only inside the template parser's own
  /// parentheses (`TemplateExpressionParse::needs_reading_parentheses`):
  /// `text` is then the expression as it was given, and callers keep the
  /// expression exactly as written, as a suppressed one.
  bool as_written = false;

  static constexpr uint64_t kExactWidth = UINT64_MAX;
};

/// The line width the provider formats with for `width`.
uint64_t provider_line_width(uint64_t width);

/// Formats the expression `text` (as written in the template) for `width`
/// columns with the template's `newline`; the result's line breaks are "\n"
/// and it parses alone, except when its last comment would otherwise come
/// before added parentheses: then it parses as the template parser reads it,
/// as if inside brackets. `text` is read as the template parser reads it, as if
/// inside brackets, so it may begin with white space or a comment line and
/// continue over lines without brackets of its own. An expression with a
/// suppression comment comes back unchanged. Every failure has kind
/// `Invariant`, no range and no diagnostic.
std::expected<std::string, TemplateFormatFailure> format_python_expression(std::string_view text, uint64_t width,
                                                                           std::string_view newline);

/// How the provider lays an expression out: `Any` writes a simple expression
/// that fits its line directly from its tokens (flat_expression.h), `Full`
/// always builds and prints the document. Both give the same text; `Full`
/// exists so that tests can hold the shortcut against the rules.
enum class ProviderPath : uint8_t { Any, Full };

/// `format_python_expression`, with the widths at which its text holds.
std::expected<FormattedExpression, TemplateFormatFailure> format_python_expression_measured(
    std::string_view text, uint64_t width, std::string_view newline, ProviderPath path = ProviderPath::Any);

/// The failure "`what`" + the parse error's text for a parse of the provider
/// that failed: kind `Unsupported` when the expression nests deeper than the
/// provider's parses allow (the template parser allows deeper nesting; such
/// input is refused, never laid out partly), else `Invariant`.
TemplateFormatFailure provider_parse_failure(std::string_view what, const vesk::PyParseError& error);

/// Whether `text`, read as `format_python_expression` reads it, parses as a
/// Python expression and has a suppression comment.
bool is_expression_suppressed(std::string_view text);

/// Whether any comment token of `tokens` (over `text`) is a suppression comment.
bool has_suppression_comment(std::string_view text, std::span<const vesk::PyToken> tokens);

/// The comment records of every comment token of `tokens` over `text`, in order.
std::vector<PythonCommentRecord> python_comment_records(std::string_view text, std::span<const vesk::PyToken> tokens);

/// Equal lengths and equal records throughout.
bool python_comments_eq(const std::vector<PythonCommentRecord>& a, const std::vector<PythonCommentRecord>& b);

/// `text` with line breaks normalised, leading and trailing "\n" dropped and
/// the common indentation of its non-blank lines removed. Lines that begin
/// inside a string literal are kept as they are and do not count.
std::string unindent_block(std::string_view text);

}  // namespace tolvo::template_formatter
