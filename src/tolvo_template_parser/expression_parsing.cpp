// Parsing one expression of the template with the parse's expression language.
#include "tolvo_template_parser/expression_parsing.h"

#include <type_traits>
#include <utility>

#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/match_tokens.h"

namespace tolvo::template_parser {
void move_into_source(Token& token, const Token& at) {
  token.start_index += at.start_index;
  token.end_index += at.start_index;
  if (token.line_col.line == 1) token.line_col.column += at.line_col.column - 1;
  token.line_col.line += at.line_col.line - 1;
}

namespace {

/// The findings of `reading` (copied from, or moved from when an rvalue),
/// moved into the source at `token`.
template <class Reading>
ExpressionFindings place_reading(Reading&& reading, const Token& token) {
  // A memo hit arrives as an lvalue and must be copied: moving from it would empty the stored
  // entry, and shifting it in place would spoil its relative positions for the next token with the
  // same text.
  constexpr bool kMove = std::is_rvalue_reference_v<Reading&&>;
  ExpressionFindings findings;
  findings.used_variables.reserve(reading.used_variables.size());
  for (auto& used : reading.used_variables) {
    Token& placed = kMove ? findings.used_variables.emplace_back(std::move(used))
                          : findings.used_variables.emplace_back(used);
    move_into_source(placed, token);
  }
  if constexpr (kMove)
    findings.comments = std::move(reading.comments);
  else
    findings.comments = reading.comments;
  // Both tokens of a comment carry their own position, so each is shifted once.
  for (Comment& comment : findings.comments) {
    move_into_source(comment.token, token);
    move_into_source(comment.value, token);
  }
  return findings;
}

}  // namespace

std::expected<ExpressionFindings, TemplateParseError> parse_with_expression_language(
    const Token& token, std::optional<vesk::TextRange> span, const ParserContext& context) {
  ExpressionMemo* memo = context.expression_memo.get();
  if (memo != nullptr)
    if (auto known = memo->findings.find(std::string_view(token.content)); known != memo->findings.end())
      return place_reading(known->second, token);
  auto parsed = context.expression_language->parse_expression(token.content);
  // A refusal is not stored, so a repeated bad text goes to the handler again and each error is
  // placed at its own token or span.
  if (!parsed) {
    std::string message = "Failed to parse expression: " + parsed.error();
    if (span)
      return std::unexpected(
          error_at_span(*context.source, context.byte_offset, span->start(), span->end(), std::move(message)));
    return std::unexpected(error_at_token(context, token, std::move(message)));
  }
  ExpressionReading reading{std::move(parsed->used_variables), std::move(parsed->comments)};
  // The memo takes its copy before `place_reading` moves the vectors out and shifts them; in the
  // other order it would keep an emptied reading.
  if (memo != nullptr) memo->findings.emplace(std::string_view(token.content), reading);
  return place_reading(std::move(reading), token);
}

std::expected<LoopVariables, std::string> read_loop_variables(std::string_view each,
                                                              const ParserContext& context) {
  ExpressionMemo* memo = context.expression_memo.get();
  if (memo != nullptr)
    if (auto known = memo->loops.find(each); known != memo->loops.end()) return known->second;
  auto extracted = context.expression_language->extract_loop_variables(each);
  // Only a success is kept, and the result stays relative to `each`, so the caller has to place it
  // in the source.
  if (extracted && memo != nullptr) memo->loops.emplace(each, *extracted);
  return extracted;
}

}  // namespace tolvo::template_parser
