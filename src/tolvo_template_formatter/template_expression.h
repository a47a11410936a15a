// A template's Python expression parsed the way the template parser reads it.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "vesk_python_ast/token.h"
#include "vesk_python_parser/parser.h"

namespace tolvo::template_formatter {

/// A template's expression as the template parser reads it: as if inside one
/// open bracket, so that its first line may be indented or a comment and its
/// lines may continue without brackets of their own. Such text is also what
/// the provider's own wrapper puts inside its parentheses. Most expressions
/// parse alone, which the parse remembers; only the others are read again
/// inside brackets. Token offsets are offsets into the text either way.
///
/// The template parser follows the text with a line break before its closing
/// bracket, so a backslash at the end continues a line there; a text with a
/// backslash that parses no other way is read followed by line breaks, with
/// the tokens of the text alone.
///
/// A text of blanks, line continuations and Python comments only is read, as
/// the template parser reads it, as the empty tuple: `bracketed` then holds
/// the parse of the text followed by "()", with the tokens of the text alone,
/// and `empty` is set.
///
/// Some texts are expressions only with the template parser's own
/// parentheses around them: a bare assignment expression (`d := x`), a bare
/// generator (`x for x in y`), starred items of a bare tuple (`a, *b`), or
/// parentheses that pair with the reading ones (`a) + (b`). Such a text is
/// read as the template parser reads it, as "(" LF text LF ")": `bracketed`
/// holds that parse, with the tokens of the text alone moved to offsets into
/// the text, and `needs_reading_parentheses` is set. No layout of the text
/// alone keeps that reading, so such an expression is kept as written.
struct TemplateExpressionParse {
  std::optional<vesk::PyParsedExpression> alone;  // the text parses alone
  std::optional<vesk::PyParsed> bracketed;        // the text parses only inside brackets
  bool empty = false;                             // the text holds no expression
  bool needs_reading_parentheses = false;         // an expression only inside the reading parentheses

  const vesk::PyExpr& expression() const {
    return alone ? *alone->syntax.body : *bracketed->syntax.get_if<vesk::ModExpression>()->body;
  }
  std::span<const vesk::PyToken> tokens() const { return alone ? alone->tokens : bracketed->tokens; }
};

/// Parses `text` alone, then inside brackets, then as the template parser
/// reads it; a text that parses none of these ways and holds an expression
/// gives the error of the bracketed parse.
std::expected<TemplateExpressionParse, vesk::PyParseError> parse_template_expression(std::string_view text);

/// Whether `text` holds nothing but blanks, line breaks, line continuations
/// and Python comments (the empty text too): no expression to lay out.
bool holds_no_expression(std::string_view text);

}  // namespace tolvo::template_formatter
