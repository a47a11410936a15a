// Tokens and comments made from grammar matches.
#include "tolvo_template_parser/match_tokens.h"

#include "tolvo_template_parser/grammar/utf8.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

// Turns grammar matches into tokens, comments and errors. `token_from_match` keeps positions
// relative to the text the grammar ran on, while comments and match errors are moved into the
// complete source through the `ParserContext`. `error_at_token` adds no offset, so it needs a
// token that has already been moved.
bool is_boundary(std::string_view text, size_t offset) {
  return offset == text.size() ||
         (offset < text.size() && !peg::is_utf8_continuation(static_cast<unsigned char>(text[offset])));
}

}  // namespace

Token token_from_match(const TemplateMatch& match) {
  const vesk::TextRange range = match.range();
  return Token{TokenText(match.text()), range.start(), range.end(), match.line_col()};
}

Token slice_token(const Token& token, size_t from, size_t to) {
  const std::string_view content = token.content;
  // Checking the order and the upper end first keeps both offsets within the content, so `to -
  // from` below cannot wrap. Equal offsets pass and give an empty token.
  if (from > to || to > content.size() || !is_boundary(content, from) || !is_boundary(content, to)) return token;
  // The place of `from` within the content, moved to the token's place.
  const LineCol within = vesk::line_col_at(content, from);
  // Both positions count from 1, hence the minus one: a token at 3:5 cut at byte 2 of "{#a" has
  // `within` 1:3 and lands at 3:7. Once a line break is skipped, the token's own column no longer
  // matters.
  const LineCol at = within.line == 1 ? LineCol{token.line_col.line, token.line_col.column + within.column - 1}
                                      : LineCol{token.line_col.line + within.line - 1, within.column};
  return Token{token.content.sub(from, to - from), token.start_index + from, token.start_index + to, at};
}

std::expected<Comment, TemplateParseError> comment_from_template_comment(const ParserContext& context,
                                                                        const TemplateMatch& match) {
  Token token = shifted_token_from_match(context, match);
  // Three bytes would ask for a cut from 2 to 1, which `slice_token` answers with the whole token
  // as the value.
  if (token.content.size() < 4)
    return std::unexpected(error_at_match(context, match, "Invalid comment: too short (" +
                                                          vesk::bounded_quote(token.content) + ")"));
  // "{#" holds no line break, so cutting the moved token equals moving the
  // cut one.
  Token value = slice_token(token, 2, token.content.size() - 2);
  return Comment{std::move(token), std::move(value)};
}

TemplateParseError error_at_match(const ParserContext& context, const TemplateMatch& match, std::string message) {
  const vesk::TextRange range = match.range();
  return error_at_span(*context.source, context.byte_offset, range.start(), range.end(), std::move(message));
}

TemplateParseError error_at_token(const ParserContext& context, const Token& token, std::string message) {
  return error_at_source_range(*context.source, token.start_index, token.end_index, std::move(message));
}

}  // namespace tolvo::template_parser
