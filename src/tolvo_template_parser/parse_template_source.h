// The template parser's entry: template text to a `Template`.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/reusable_parse.h"
#include "tolvo_template_parser/tag_rules.h"

namespace tolvo::template_parser {

/// Parses `text` (UTF-8) as a template whose expressions are written in
/// `language` (`NotGiven` reads as Python), validating tags against the
/// built-in rules and the caller's `user_rules` (none: an empty map). The
/// result owns all its data; a failure is the first error met, placed in
/// `text` (`build_parse_diagnostic` turns it into the diagnostic).
std::expected<Template, TemplateParseError> parse_template_source(
    std::string_view text, ExpressionLanguageCode language,
    std::shared_ptr<const TagRulesMap> user_rules = nullptr);

struct ExpressionMemo;

/// What the expression handler found in each distinct expression text read
/// by the parses that share it: parses of related texts (the passes of one
/// formatting run) then read each expression text once. Parses that share a
/// memo must use the same expression language.
using SharedExpressionMemo = std::shared_ptr<ExpressionMemo>;

/// A new, empty memo.
SharedExpressionMemo make_expression_memo();

/// `parse_template_source` with the built-in tag rules only, reading the
/// expressions through `memo` (which must not be null); the result is the
/// same as without it.
std::expected<Template, TemplateParseError> parse_template_source(std::string_view text,
                                                                  ExpressionLanguageCode language,
                                                                  const SharedExpressionMemo& memo);

/// The same, keeping what a parse of the text once edited needs. With
/// `previous`, the parse of the text that `changes` (sorted, in the
/// previous text's offsets) turned into `text`, elements and bodies of
/// elements that the changes left alone are taken from `previous`'s tree
/// instead of being built again; `previous` must only be dropped afterwards. The result is
/// the same as without `previous`, failures included.
std::expected<ReusableParse, TemplateParseError> parse_template_reusing(std::string_view text,
                                                                       const SharedExpressionMemo& memo,
                                                                       ReusableParse* previous,
                                                                       const std::vector<TextChange>& changes);

/// The same over `text` (not null) itself, which becomes the parse's source
/// without being copied.
std::expected<ReusableParse, TemplateParseError> parse_template_reusing(std::shared_ptr<const std::string> text,
                                                                       const SharedExpressionMemo& memo,
                                                                       ReusableParse* previous,
                                                                       const std::vector<TextChange>& changes);

}  // namespace tolvo::template_parser
