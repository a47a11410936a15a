// Tokens and comments made from grammar matches, moved into the complete
// source, and errors placed at matches and tokens.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/grammar/template_grammar.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"

namespace tolvo::template_parser {

/// The token of `match` in the text the grammar ran on: its text, its
/// offsets, and the line (1 + the LF before it) and column (1 + the
/// characters since the last LF) of its start.
Token token_from_match(const TemplateMatch& match);

/// `token_from_match` moved into the source by `context`: offsets plus
/// `byte_offset`, line plus `line_offset`, column plus `column_offset` on
/// the parsed text's first line only. Every token the syntax tree stores is
/// made this way, several per element: it is inline.
[[gnu::always_inline]] inline Token shifted_token_from_match(const ParserContext& context, const TemplateMatch& match) {
  // The record is read once; its span lies inside the tree's text, as every
  // match's does, so the text is cut without a bounds check.
  const TemplateMatchTree& tree = match.tree();
  const auto& record = tree.records()[match.index()];
  const TextSize start = record.start, end = record.end;
  const LineCol at = context.source_line_col(tree.line_col(start));
  // The text is made in its place in the token: a moved copy would be read
  // back while its bytes are still being stored.
  const std::string_view text(tree.text().data() + start, end - start);
  return Token{context.source_text ? TokenText::within(*context.source_text, text) : TokenText(text),
               context.source_offset(start), context.source_offset(end), at};
}

/// The part of `token` from byte `from` to byte `to` (exclusive) of its
/// content, with its offsets moved to match and its line and column advanced
/// over the bytes skipped (an LF starts a new line at column 1; any other
/// character adds a column). When `from > to`, `to` lies past the content,
/// or either is not a character boundary of the content, the token comes
/// back whole.
Token slice_token(const Token& token, size_t from, size_t to);

/// The `Comment` of a `template_comment` match: the whole comment as
/// `token`, the text between "{#" and "#}" as `value`. A match shorter than
/// the two delimiters fails with "Invalid comment: too short (...)".
std::expected<Comment, TemplateParseError> comment_from_template_comment(const ParserContext& context,
                                                                        const TemplateMatch& match);

/// An error with `message` over the range of `match`, moved into the source
/// (a Value error when the range cannot be placed there).
TemplateParseError error_at_match(const ParserContext& context, const TemplateMatch& match, std::string message);

/// An error with `message` over the range of `token`, already a range of
/// the source (a Value error when it cannot be placed there).
TemplateParseError error_at_token(const ParserContext& context, const Token& token, std::string message);

}  // namespace tolvo::template_parser
