// The template grammar: running it over a text from one of its entry rules.
#pragma once

#include <expected>
#include <string>
#include <span>
#include <string_view>
#include <vector>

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

/// How far the reading of one top-level element of a template run looked:
/// every byte it read lies before `reach`, and so does the end of the text
/// when its match depends on where the text ends (a reach past the text's
/// size says that it does).
struct ElementReach {
  uint32_t record;  // the element's match
  peg::TextSize reach;
};

/// A stretch of an earlier text that a new text holds unchanged.
using UnchangedStretch = peg::UnchangedStretch;

/// Records a template run copied from an earlier one: its records
/// [`first_record`, `end_record`) are the earlier run's from
/// `earlier_first`, each moved by `shift` bytes.
struct CopiedRecords {
  uint32_t first_record;
  uint32_t end_record;
  uint32_t earlier_first;
  int64_t shift;
};

/// What a template run copies from an earlier one and where it notes the
/// reach of its own top-level elements.
struct GrammarReuse {
  const TemplateMatchTree* previous = nullptr;                // the earlier run's matches
  const std::vector<ElementReach>* previous_reach = nullptr;  // and the reach of its top-level elements
  /// The stretches of the earlier text that the new one holds, in order; the
  /// last runs to the earlier text's end and on to the new one's.
  std::span<const UnchangedStretch> stretches;
  std::vector<ElementReach>* reach = nullptr;  // receives this run's, in record order
  uint64_t copied_bytes = 0;                   // bytes of the text whose matches were copied
  std::vector<CopiedRecords> copied;           // what was copied, in record order
};

/// Runs the grammar from `template` over `text` as `run_template_grammar`
/// does, noting the reach of every top-level element in `reuse.reach`.
/// Where the repetition of top-level elements stands where an element of the
/// earlier run started in an unchanged stretch, the matches of that element
/// and of those after it are copied as long as all their reading looked at
/// lies in the stretch (and, but in the last stretch, the end of the text is
/// further away than any reading decides on without looking): they are the
/// matches a reading would give. A failure is that of a run that copies
/// nothing.
TemplateGrammarResult run_template_grammar(std::string_view text, GrammarReuse& reuse);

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
