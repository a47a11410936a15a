// Tokens and comments made from grammar matches.
#include "tolvo_template_parser/match_tokens.h"

#include "tolvo_template_parser/grammar/utf8.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

bool is_boundary(std::string_view text, size_t offset) {
  return offset == text.size() ||
         (offset < text.size() && !peg::is_utf8_continuation(static_cast<unsigned char>(text[offset])));
}

}  // namespace

Token token_from_match(const TemplateMatch& match) {
  const vesk::TextRange range = match.range();
  const peg::LineCol at = match.line_col();
  return Token{TokenText(match.text()), range.start(), range.end(), LineCol{at.line, at.column}};
}

Token slice_token(const Token& token, size_t from, size_t to) {
  const std::string_view content = token.content;
  if (from > to || to > content.size() || !is_boundary(content, from) || !is_boundary(content, to)) return token;
  LineCol at = token.line_col;
  for (size_t i = 0; i < from; ++i) {
    const auto byte = static_cast<unsigned char>(content[i]);
    if (byte == '\n') {
      ++at.line;
      at.column = 1;
    } else if (!peg::is_utf8_continuation(byte)) {
      ++at.column;
    }
  }
  return Token{token.content.sub(from, to - from), token.start_index + from, token.start_index + to, at};
}

std::expected<Comment, TemplateParseError> comment_from_template_comment(const ParserContext& context,
                                                                        const TemplateMatch& match) {
  Token token = shifted_token_from_match(context, match);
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
