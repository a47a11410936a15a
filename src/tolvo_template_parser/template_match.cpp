// Running the template grammar for one parse.
#include "tolvo_template_parser/template_match.h"

namespace tolvo::template_parser {

// Both overloads differ only in how they run the grammar: a success moves the match tree out, a
// failure goes through grammar_failure_error, so plain and reusing parses report errors alike.
std::expected<TemplateMatchTree, TemplateParseError> match_template_text(std::string_view text,
                                                                        const ParserContext& context) {
  TemplateGrammarResult result = run_template_grammar(TemplateRule::template_, text);
  if (result) return std::move(*result);
  return std::unexpected(grammar_failure_error(context, result.error()));
}

std::expected<TemplateMatchTree, TemplateParseError> match_template_text(std::string_view text,
                                                                        const ParserContext& context,
                                                                        GrammarReuse& reuse) {
  TemplateGrammarResult result = run_template_grammar(text, reuse);
  if (result) return std::move(*result);
  return std::unexpected(grammar_failure_error(context, result.error()));
}

TemplateParseError grammar_failure_error(const ParserContext& context, const TemplateGrammarError& error) {
  // The grammar counts positions from the start of its own text, so the context's byte offset is
  // passed along: position 5 in a text placed at offset 100 is reported at 105. The source pointer
  // is dereferenced and must not be null.
  return error_at_position(*context.source, context.byte_offset, error.position,
                           "Failed to parse template: " + grammar_error_message(error));
}

}  // namespace tolvo::template_parser
