// Parsing one expression of the template with the parse's expression
// language, positions moved into the complete source.
#pragma once

#include <expected>
#include <functional>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"
#include "vesk_text_size/text_size.h"

namespace tolvo::template_parser {

/// What the template keeps of one parsed expression. The used variables
/// are made as the list the tree stores.
struct ExpressionFindings {
  SharedList<Token> used_variables;  // in the handler's order
  std::vector<Comment> comments;     // in the handler's order
};

/// What the handler found in one expression text, positions relative to
/// the text.
struct ExpressionReading {
  std::vector<Token> used_variables;  // in the handler's order
  std::vector<Comment> comments;      // in the handler's order
};

/// The findings of each distinct expression text and loop clause of one
/// parse (or of the parses that share it, all with one handler), positions
/// relative to the text. Handlers hold no state, so a text written many
/// times (the same expression in every row of a table) is read once. The
/// tables' nodes and keys are cut from one arena, side by side in the order
/// the texts are first read, and released with it at once.
struct ExpressionMemo {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::pmr::monotonic_buffer_resource arena;  // declared first: it outlives the tables
  std::pmr::unordered_map<std::pmr::string, ExpressionReading, Hash, std::equal_to<>> findings{&arena};
  std::pmr::unordered_map<std::pmr::string, LoopVariables, Hash, std::equal_to<>> loops{&arena};
};

/// The handler's `extract_loop_variables` of `each`, read once per distinct
/// text of the parse (positions relative to the text). A refusal is its
/// message, as the handler gives it.
std::expected<LoopVariables, std::string> read_loop_variables(std::string_view each,
                                                              const ParserContext& context);

/// Moves `token`, placed relative to the text of `at` (offsets from its
/// first byte, lines from 1), to where that text stands in the source:
/// offsets plus its `start_index`, lines plus its line − 1, and columns plus
/// its column − 1 on the text's line 1.
void move_into_source(Token& token, const Token& at);

/// Parses the content of `token` (a token of the source) with the context's
/// handler. The handler's positions are moved by the token's: offsets plus
/// its `start_index`, lines plus its line − 1, and columns plus its column −
/// 1 on the handler's line 1. The assigned variables are dropped. A refusal
/// with message m fails with "Failed to parse expression: " + m over `span`
/// (a range of the parsed text, moved into the source) when given, else
/// over the token. A text the context's memo holds is not read again.
std::expected<ExpressionFindings, TemplateParseError> parse_with_expression_language(
    const Token& token, std::optional<vesk::TextRange> span, const ParserContext& context);

}  // namespace tolvo::template_parser
