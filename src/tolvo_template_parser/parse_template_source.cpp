// The template parser's entry.
#include "tolvo_template_parser/parse_template_source.h"

#include <utility>

#include "tolvo_template_parser/expression_parsing.h"
#include "tolvo_template_parser/parser_context.h"
#include "tolvo_template_parser/template_builder.h"
#include "vesk_support/stop.h"

namespace tolvo::template_parser {
namespace {

// Runs a parse by making a top-level context from the text and handing that context and its source
// to `build_template`. The plain entries go through this helper and differ in what they leave
// null: one gives no memo, the other no user rules, and the context fills each gap with an empty
// one. The reusing entries make their own context, since they also pass the build a record of the
// previous parse and collect what the next one needs.
std::expected<Template, TemplateParseError> parse_top_level(std::string_view text, ExpressionLanguageCode language,
                                                            std::shared_ptr<const TagRulesMap> user_rules,
                                                            SharedExpressionMemo memo) {
  if (language == ExpressionLanguageCode::NotGiven) language = ExpressionLanguageCode::Python;
  const ParserContext context = ParserContext::top_level(text, make_expression_language(language),
                                                         std::move(user_rules), std::move(memo));
  return build_template(*context.source, context);
}

}  // namespace

std::expected<Template, TemplateParseError> parse_template_source(std::string_view text,
                                                                  ExpressionLanguageCode language,
                                                                  std::shared_ptr<const TagRulesMap> user_rules) {
  return parse_top_level(text, language, std::move(user_rules), nullptr);
}

SharedExpressionMemo make_expression_memo() { return std::make_shared<ExpressionMemo>(); }

std::expected<Template, TemplateParseError> parse_template_source(std::string_view text,
                                                                  ExpressionLanguageCode language,
                                                                  const SharedExpressionMemo& memo) {
  // A null memo would not fail later: the context would quietly make a fresh one, and nothing
  // would be shared between parses.
  VESK_ASSERT(memo != nullptr);
  return parse_top_level(text, language, nullptr, memo);
}

std::expected<ReusableParse, TemplateParseError> parse_template_reusing(std::string_view text,
                                                                       const SharedExpressionMemo& memo,
                                                                       ReusableParse* previous,
                                                                       const std::vector<TextChange>& changes) {
  // Copies the text into a string that the parse can own, so the caller's view need not outlive
  // the result.
  return parse_template_reusing(std::make_shared<const std::string>(text), memo, previous, changes);
}

std::expected<ReusableParse, TemplateParseError> parse_template_reusing(std::shared_ptr<const std::string> text,
                                                                       const SharedExpressionMemo& memo,
                                                                       ReusableParse* previous,
                                                                       const std::vector<TextChange>& changes) {
  VESK_ASSERT(memo != nullptr);
  // The language is fixed to Python here, so `memo` must not be shared with parses in another
  // language. `text` is passed as a copy of the pointer because the retry below needs it again.
  const ParserContext context = ParserContext::top_level(
      text, make_expression_language(ExpressionLanguageCode::Python), nullptr, memo);
  ReusableParse out;
  // The build fills `out` through this pointer and reports a clash of moved storage in
  // `reuse.conflict`.
  BuildReuse reuse{previous, &changes, &out};
  auto tree = build_template(*context.source, context, reuse);
  // The retry passes a null `previous`, so this branch cannot be taken twice. A conflict discards
  // even a tree that was built, because its positions may have been moved wrongly.
  if (previous != nullptr && (!tree || reuse.conflict)) {
    // A failure is that of the whole text: its first error comes from a
    // build that takes nothing over.
    return parse_template_reusing(text, memo, nullptr, changes);
  }
  if (!tree) return std::unexpected(std::move(tree.error()));
  out.tree = std::move(*tree);
  // Fills in the source only where the build left it unset; a later parse reads it from `out`.
  if (out.source == nullptr) out.source = context.source;
  return out;
}

}  // namespace tolvo::template_parser
