// Running the template grammar for one parse and placing its failure in the
// complete source.
#pragma once

#include <expected>
#include <string_view>

#include "tolvo_template_parser/grammar/template_grammar.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"

namespace tolvo::template_parser {

/// Runs the grammar from `template` over `text`, the text that `context`
/// places inside its source, and gives its matches (offsets relative to
/// `text`, which must outlive them). A grammar failure becomes the error
/// "Failed to parse template: " + the grammar's message, at the failure's
/// position moved into the source: a Syntax error at a position, or a Value
/// error when the moved position is not a character boundary of the source.
/// (The tree builder answers an empty text itself, without a run.)
std::expected<TemplateMatchTree, TemplateParseError> match_template_text(std::string_view text,
                                                                        const ParserContext& context);

/// The same run over a whole template text, copying and noting what `reuse`
/// says (see `run_template_grammar`).
std::expected<TemplateMatchTree, TemplateParseError> match_template_text(std::string_view text,
                                                                        const ParserContext& context,
                                                                        GrammarReuse& reuse);

/// The error `match_template_text` makes of a grammar failure `error` of a
/// text that `context` places inside its source.
TemplateParseError grammar_failure_error(const ParserContext& context, const TemplateGrammarError& error);

}  // namespace tolvo::template_parser
