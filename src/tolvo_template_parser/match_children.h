// Reading the inner matches of a match: the template comments among them set
// apart, and guards for the shapes the grammar promises.
#pragma once

#include <expected>
#include <initializer_list>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/grammar/template_grammar.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/parser_context.h"

namespace tolvo::template_parser {

/// Whether `rule` is one of the two spacing rules, `spacing` and
/// `spacing_with_whitespace`.
inline bool is_spacing(TemplateRule rule) {
  return rule == TemplateRule::spacing || rule == TemplateRule::spacing_with_whitespace;
}

/// Whether `match` is a `template_element` that stands for a template
/// comment: its first inner match is a `template_comment`.
inline bool is_comment_element(const TemplateMatch& match) {
  return match.rule() == TemplateRule::template_element && !match.inner().empty() &&
         match.inner().front().rule() == TemplateRule::template_comment;
}

/// Appends to `comments` the template comments inside the spacing match
/// `spacing`, looking into the `spacing` matches nested in it; the first
/// comment that cannot be made ends the walk with its error.
std::expected<void, TemplateParseError> collect_spacing_comments(const ParserContext& context,
                                                                 const TemplateMatch& spacing,
                                                                 std::vector<Comment>& comments);

/// The inner matches of a template, tag or template expression, split.
struct ElementChildren {
  std::vector<TemplateMatch> matches;  // every other match, in order
  std::vector<Comment> comments;       // the template comments, in source order
};

/// Splits `inner`: the template comments held by `spacing` and
/// `spacing_with_whitespace` matches (at any depth of `spacing`), and those
/// that stand as a `template_element` of their own, become `comments`; the
/// spacing matches and everything else inside them are dropped; every other
/// match goes to `matches`. The first comment that cannot be made ends the
/// split with its error.
std::expected<ElementChildren, TemplateParseError> collect_element_children(const ParserContext& context,
                                                                            TemplateMatchList inner);

/// The same into `out`, whose lists are cleared first: a caller that splits
/// many matches one after another reuses their room.
std::expected<void, TemplateParseError> collect_element_children(const ParserContext& context,
                                                                  TemplateMatchList inner, ElementChildren& out);

/// The errors of `expect_rule` and `expect_one_of`, made out of line: the
/// checks themselves are a few compares at every tag.
TemplateParseError unexpected_rule_error(const ParserContext& context, const TemplateMatch& match, TemplateRule rule);
TemplateParseError unexpected_rule_error(const ParserContext& context, const TemplateMatch& match,
                                         std::initializer_list<TemplateRule> rules);

/// `match` when its rule is `rule`, else "Expected <rule>, got <its rule>"
/// at its range.
inline std::expected<TemplateMatch, TemplateParseError> expect_rule(const ParserContext& context,
                                                                    const TemplateMatch& match, TemplateRule rule) {
  if (match.rule() == rule) return match;
  return std::unexpected(unexpected_rule_error(context, match, rule));
}

/// `match` when its rule is one of `rules`, else "Expected one of [a, b],
/// got <its rule>" at its range.
inline std::expected<TemplateMatch, TemplateParseError> expect_one_of(const ParserContext& context,
                                                                      const TemplateMatch& match,
                                                                      std::initializer_list<TemplateRule> rules) {
  for (TemplateRule rule : rules)
    if (rule == match.rule()) return match;
  return std::unexpected(unexpected_rule_error(context, match, rules));
}

/// The first inner match of `match` when it has rule `rule`; "pair <match's
/// rule> should contain a pair <rule>" when `match` has none, the
/// `expect_rule` error when it has another rule.
std::expected<TemplateMatch, TemplateParseError> first_inner_match(const ParserContext& context,
                                                                   const TemplateMatch& match, TemplateRule rule);

}  // namespace tolvo::template_parser
