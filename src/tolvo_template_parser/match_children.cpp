// Splitting inner matches and the shape guards.
#include "tolvo_template_parser/match_children.h"

#include <string>
#include <utility>

#include "tolvo_template_parser/match_tokens.h"
#include "vesk_support/try.h"

namespace tolvo::template_parser {

// The matches below `spacing` lie in pre-order in the tree's records, so the
// walk reads them in order and needs no stack: it steps into a nested
// `spacing` and jumps over every other match.
std::expected<void, TemplateParseError> collect_spacing_comments(const ParserContext& context,
                                                                 const TemplateMatch& spacing,
                                                                 std::vector<Comment>& comments) {
  const TemplateMatchTree& tree = spacing.tree();
  const auto& records = tree.records();
  // The walk starts one past the match itself, so the outer match may have either spacing rule,
  // while only nested `spacing` is entered. Say the match is 4 and its subtree ends at 9: record
  // 5, a nested `spacing`, moves `at` to 6; a comment at 6 whose `next` is 8 is added and its
  // inner records 7 skipped; a match at 8 with `next` 9 ends the loop.
  for (uint32_t at = spacing.index() + 1, end = spacing.subtree_end(); at < end;) {
    const TemplateRule rule = records[at].rule;
    if (rule == TemplateRule::spacing) {
      ++at;
      continue;
    }
    if (rule == TemplateRule::template_comment)
      comments.push_back(TOLVO_TRY(comment_from_template_comment(context, TemplateMatch(&tree, at))));
    at = records[at].next;
  }
  return {};
}

std::expected<ElementChildren, TemplateParseError> collect_element_children(const ParserContext& context,
                                                                            TemplateMatchList inner) {
  ElementChildren children;
  // An error drops the half-filled local lists, whereas the overload taking `out` leaves in them
  // whatever was gathered before the failure.
  TOLVO_TRY_VOID(collect_element_children(context, inner, children));
  return children;
}

std::expected<void, TemplateParseError> collect_element_children(const ParserContext& context,
                                                                  TemplateMatchList inner, ElementChildren& out) {
  // Clearing must come before the quick return below, or a reused `out` would keep the entries of
  // the previous split.
  out.matches.clear();
  out.comments.clear();
  // Most tags and expressions hold one match and no spacing: a name, or the
  // expression.
  if (!inner.empty()) {
    const TemplateMatch only = inner.front();
    // The first match ends where the whole list ends, so it has no siblings. A `template_element`
    // still takes the loop, since it may be a comment that belongs in `comments`.
    if (only.subtree_end() == inner.end_index() && !is_spacing(only.rule()) &&
        only.rule() != TemplateRule::template_element) {
      out.matches.push_back(only);
      return {};
    }
  }
  for (const TemplateMatch match : inner) {
    if (is_spacing(match.rule())) {
      TOLVO_TRY_VOID(collect_spacing_comments(context, match, out.comments));
    } else if (is_comment_element(match)) {
      // `is_comment_element` has already checked that there is a first inner match and that it is
      // the comment, so `front()` is valid here.
      out.comments.push_back(TOLVO_TRY(comment_from_template_comment(context, match.inner().front())));
    } else {
      out.matches.push_back(match);
    }
  }
  return {};
}

TemplateParseError unexpected_rule_error(const ParserContext& context, const TemplateMatch& match, TemplateRule rule) {
  return error_at_match(context, match,
                        "Expected " + std::string(rule_name(rule)) + ", got " + std::string(rule_name(match.rule())));
}

TemplateParseError unexpected_rule_error(const ParserContext& context, const TemplateMatch& match,
                                         std::initializer_list<TemplateRule> rules) {
  std::string names;
  for (TemplateRule rule : rules) {
    // Empty `names` marks the first rule, so two rules a and b give "a, b" with no leading comma.
    if (!names.empty()) names += ", ";
    names += rule_name(rule);
  }
  return error_at_match(context, match,
                        "Expected one of [" + names + "], got " + std::string(rule_name(match.rule())));
}

std::expected<TemplateMatch, TemplateParseError> first_inner_match(const ParserContext& context,
                                                                   const TemplateMatch& match, TemplateRule rule) {
  // This check must precede `front()`, which needs a non-empty list.
  if (match.inner().empty())
    return std::unexpected(error_at_match(context, match,
                                          "pair " + std::string(rule_name(match.rule())) + " should contain a pair " +
                                              std::string(rule_name(rule))));
  return expect_rule(context, match.inner().front(), rule);
}

}  // namespace tolvo::template_parser
