// The template grammar: running it over a text from one of its entry rules.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "tolvo_template_parser/grammar/grammar_error.h"
#include "tolvo_template_parser/grammar/match_tree.h"
#include "tolvo_template_parser/grammar/template_rule.h"

namespace tolvo::template_parser {

using TemplateMatchTree = peg::MatchTree<TemplateRule>;
using TemplateMatch = peg::RuleMatch<TemplateRule>;
using TemplateMatchList = peg::MatchList<TemplateRule>;
using TemplateGrammarError = peg::GrammarError<TemplateRule>;
using TemplateGrammarResult = std::expected<TemplateMatchTree, TemplateGrammarError>;

/// Runs the template grammar over `text` from `entry`, which is
/// `TemplateRule::template_` (template text) or
/// `TemplateRule::fill_data_pattern` (a `<c-fill>` data binding); any other
/// rule stops. `text` is UTF-8 and shorter than 4 GiB (longer text stops).
/// On success the tree's top level holds exactly one match, of
/// the entry rule, spanning the whole text; on failure the error stands at
/// the farthest offset a rule attempt was recorded at. Offsets are relative
/// to `text`, which must outlive the tree.
///
/// Runs in time linear in the text for ordinary and adversarial input alike:
/// bodies of raw elements and text containers, comments, quoted values and
/// strings are found by forward searches whose answers are reused, and a
/// text-container body already read to a missing end tag is not read again.
/// Brace groups in expression text nest on an explicit stack, so no input
/// exhausts the call stack.
TemplateGrammarResult run_template_grammar(TemplateRule entry, std::string_view text);

/// The same run, reading every definition literally: bodies one character
/// at a time with a lookahead for their end, brace groups by recursion, no
/// search reused. Quadratic on repeated unclosed bodies and recursive on
/// nested braces; it exists so that tests can check `run_template_grammar`
/// against the definitions.
TemplateGrammarResult run_template_grammar_literally(TemplateRule entry, std::string_view text);

/// The message of a grammar error: "expected ..." with the rule names (or
/// "unexpected ..." forms), or "unknown parsing error" when nothing was
/// recorded.
std::string grammar_error_message(const TemplateGrammarError& error);

}  // namespace tolvo::template_parser
