// Comprehension clauses, dict items, the body of dict comprehensions and the
// branches of conditional expressions.
#include "vesk_python_formatter/other/comprehension.h"

#include <algorithm>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_formatter/subtree.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

// The length of the prefix of `comments` (in source order) whose comments
// satisfy `pred`.
template <class Pred>
size_t prefix_length(std::span<const SourceComment> comments, Pred pred) {
  // This is a binary search, so `pred` has to hold for a run at the front and fail for everything
  // after it. Comparing positions meets that because the comments are in source order.
  return static_cast<size_t>(std::partition_point(comments.begin(), comments.end(), pred) - comments.begin());
}

// The runs of a clause's dangling comments, by the keyword they follow.
struct ClauseComments {
  std::span<const SourceComment> before_target;  // after "for"
  std::span<const SourceComment> before_in;      // between the target and "in"
  std::span<const SourceComment> before_iter;    // after "in"
  std::span<const SourceComment> after_iter;     // handed to the conditions
};

// Cuts `dangling` into four adjacent views without copying, at the start of the target, at the
// `in` keyword and at the start of the iterable. Take a clause with comment a after `for`, b after
// the target, c after `in` and d after the iterable: a goes to `before_target`, b to `before_in`,
// c to `before_iter` and d to `after_iter`. No comment is lost or put in two runs, since each cut
// works on what the previous one left.
ClauseComments split_clause_comments(const Comprehension& c, std::span<const SourceComment> dangling,
                                     std::string_view source) {
  ClauseComments runs;
  const TextSize target_start = c.target.range().start();
  runs.before_target = dangling.first(prefix_length(dangling, [&](const SourceComment& x) { return x.slice.end <= target_start; }));
  std::span<const SourceComment> rest = dangling.subspan(runs.before_target.size());
  // With nothing left to place there is no need to find `in`, so the common clause without
  // comments skips the tokenizer. The other runs stay empty.
  if (rest.empty()) return runs;
  if (c.target.range().end() > c.iter.range().start()) stop("assertion failed: start.raw <= end.raw");
  // The position of `in` is read from the source text between the two expressions. The check above
  // keeps that range from being reversed.
  const SimpleToken in = only_token_in_range(TextRange(c.target.range().end(), c.iter.range().start()), source);
  runs.before_in = rest.first(prefix_length(rest, [&](const SourceComment& x) { return x.slice.end <= in.start(); }));
  rest = rest.subspan(runs.before_in.size());
  const TextSize iter_start = c.iter.range().start();
  runs.before_iter = rest.first(prefix_length(rest, [&](const SourceComment& x) { return x.slice.start < iter_start; }));
  runs.after_iter = rest.subspan(runs.before_iter.size());
  return runs;
}

}  // namespace

// Comments inside source parentheses come after the opening parenthesis, so the keyword and the
// parenthesis can stay joined by a space. Without parentheses, a leading comment would follow the
// keyword directly, and the line lets it move to a line of its own when the enclosing group
// breaks.
FormatResult gap_after_keyword(PyFormatter& f, const PyExpr& e, bool check_parentheses) {
  const PythonFormatContext& context = f.context();
  if (!(check_parentheses && has_source_parentheses(e, context)) &&
      !context.comments->leading_comments(expr_as_node(e)).empty()) {
    f.write_element(E::line(LineMode::SpaceOrBreak));
  } else {
    f.write_element(E::space());
  }
  return {};
}

FormatResult format_comprehension(PyFormatter& f, const Comprehension& c) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(c));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  if (c.is_async) {
    f.write_element(E::static_text("async"));
    f.write_element(E::space());
  }
  const ClauseComments runs = split_clause_comments(c, own.dangling, f.context().source);
  f.write_element(E::static_text("for"));
  TOLVO_TRY_VOID(format_trailing_comments(f, runs.before_target));
  const auto* tuple_target = c.target.get_if<ExprTuple>();
  // A tuple target is written by the `Bare` tuple rule and not with its source parentheses, so
  // those parentheses must not suppress the line here. Any other target keeps the check.
  TOLVO_TRY_VOID(gap_after_keyword(f, c.target, tuple_target == nullptr));
  if (tuple_target != nullptr) {
    TOLVO_TRY_VOID(format_tuple_with_comments(f, TupleParentheses::Bare, *tuple_target));
  } else {
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, c.target, ParenthesesMode::AsInSource));
  }
  // The target and `in` are separated by a plain space, where no break can occur, unless comments
  // have to go between them.
  f.write_element(runs.before_in.empty() ? E::space() : E::line(LineMode::SpaceOrBreak));
  TOLVO_TRY_VOID(format_leading_comments(f, runs.before_in));
  f.write_element(E::static_text("in"));
  TOLVO_TRY_VOID(format_trailing_comments(f, runs.before_iter));
  TOLVO_TRY_VOID(gap_after_keyword(f, c.iter, true));
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, c.iter, ParenthesesMode::AsInSource));
  if (!c.ifs.empty()) {
    f.write_element(E::line(LineMode::SpaceOrBreak));
    // Comments after the iterable may belong to different `if` keywords, so the conditions share
    // them out. Without conditions they simply follow the iterable.
    TOLVO_TRY_VOID(format_comprehension_ifs(f, runs.after_iter, c.ifs.span()));
  } else {
    TOLVO_TRY_VOID(format_trailing_comments(f, runs.after_iter));
  }
  return format_trailing_comments(f, own.trailing);
}

FormatResult comprehension_clauses(PyFormatter& f, std::span<const Comprehension> clauses) {
  bool first = true;
  for (const Comprehension& clause : clauses) {
    if (!first) f.write_element(E::line(LineMode::SpaceOrBreak));
    first = false;
    TOLVO_TRY_VOID(format_comprehension(f, clause));
  }
  return {};
}

// Each condition takes from the front of `comments` those that start before it, and the rest pass
// to the next one. With comments at offsets 10 and 30 and conditions at 20 and 40, the first
// condition takes the comment at 10 and the second the one at 30. Whatever starts after the last
// condition is written at the end.
FormatResult format_comprehension_ifs(PyFormatter& f, std::span<const SourceComment> comments,
                                      std::span<const PyExpr> conditions) {
  bool first = true;
  for (const PyExpr& condition : conditions) {
    if (!first) f.write_element(E::line(LineMode::SpaceOrBreak));
    first = false;
    const TextSize start = condition.range().start();
    const std::span<const SourceComment> before =
        comments.first(prefix_length(comments, [&](const SourceComment& c) { return c.slice.start < start; }));
    const size_t own_line = prefix_length(before, [](const SourceComment& c) { return c.is_own_line(); });
    TOLVO_TRY_VOID(format_leading_comments(f, before.first(own_line)));
    f.write_element(E::static_text("if"));
    TOLVO_TRY_VOID(format_trailing_comments(f, before.subspan(own_line)));
    TOLVO_TRY_VOID(gap_after_keyword(f, condition, true));
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, condition, ParenthesesMode::AsInSource));
    // Dropping the whole run, both the part before `if` and the part after it, keeps the next
    // condition from writing the same comments again.
    comments = comments.subspan(before.size());
  }
  return format_trailing_comments(f, comments);
}

FormatResult dict_items_body(PyFormatter& f, const ExprDict& dict, std::span<const SourceComment> dangling) {
  CommaSeparatedList list(f, dict.range.end());
  for (const DictItem& item : dict.items) {
    const TextSize end = dict_item_range(item).end();
    // Items are visited in source order, so the front of `dangling` holds the comments that start
    // before this item's end and belong to no earlier item.
    const std::span<const SourceComment> own =
        dangling.first(prefix_length(dangling, [&](const SourceComment& c) { return c.slice.start < end; }));
    dangling = dangling.subspan(own.size());
    list.add_entry(end, [&](PyFormatter& inner) -> FormatResult {
      // An item without a key is a `**value` entry. Its value's leading comments are written
      // before the group opens, ahead of the stars.
      if (!item.key) {
        TOLVO_TRY_VOID(format_leading_comments(inner, inner.context().comments->leading_comments(expr_as_node(item.value))));
        inner.write_element(E::start_group(GroupId::None, GroupMode::Flat));
        inner.write_element(E::static_text("**"));
        TOLVO_TRY_VOID(maybe_parenthesize_expression(inner, item.value, ParenthesesMode::AsInSource));
        inner.write_element(E::end(TagKind::Group));
        // No comment of the dict stands inside a `**` entry; one that did
        // would still be written.
        return format_trailing_comments(inner, own);
      }
      // The group spans key, colon and value, so a dict that breaks to put each item on its own
      // line does not by itself break inside an item.
      inner.write_element(E::start_group(GroupId::None, GroupMode::Flat));
      TOLVO_TRY_VOID(maybe_parenthesize_expression(inner, *item.key, ParenthesesMode::AsInSource));
      inner.write_element(E::static_text(":"));
      if (own.empty()) {
        inner.write_element(E::space());
      } else {
        TOLVO_TRY_VOID(format_dangling_comments(inner, own));
      }
      TOLVO_TRY_VOID(maybe_parenthesize_expression(inner, item.value, ParenthesesMode::AsInSource));
      inner.write_element(E::end(TagKind::Group));
      return {};
    });
  }
  // A failure inside an entry is kept by the list and only comes out here. The return must come
  // before the closing comments, or they would be written after a failed item.
  TOLVO_TRY_VOID(list.finish());
  // Comments after the last item belong to no item; they close the body.
  return format_dangling_comments(f, dangling);
}

FormatResult dict_comprehension_body(PyFormatter& f, const ExprDictComp& comprehension,
                                     std::span<const SourceComment> dangling) {
  if (comprehension.key) {
    // The group covers the key alone, unlike a dict item's, which also takes in the value.
    f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *comprehension.key, ParenthesesMode::AsInSource));
    f.write_element(E::end(TagKind::Group));
    f.write_element(E::static_text(":"));
    if (dangling.empty()) {
      f.write_element(E::space());
    } else {
      TOLVO_TRY_VOID(format_dangling_comments(f, dangling));
    }
  } else {
    f.write_element(E::static_text("**"));
    const std::span<const SourceComment> leading =
        f.context().comments->leading_comments(expr_as_node(*comprehension.value));
    if (!leading.empty()) {
      // The value's first leading comment decides what follows `**`: an own-line comment starts on
      // a new line, while an end-of-line comment stays on the line of the stars, two spaces away.
      if (leading.front().is_own_line()) {
        f.write_element(E::line(LineMode::Hard));
      } else {
        f.write_element(E::space());
        f.write_element(E::space());
      }
    }
    TOLVO_TRY_VOID(format_dangling_comments(f, dangling));
  }
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *comprehension.value, ParenthesesMode::AsInSource));
  // This line and those between the clauses belong to the caller's group, so they break together
  // with it.
  f.write_element(E::line(LineMode::SpaceOrBreak));
  return comprehension_clauses(f, comprehension.generators.span());
}

FormatResult format_conditional_branches(PyFormatter& f, const ExprIf& conditional) {
  const SharedComments comments = f.context().comments;
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *conditional.body, ParenthesesMode::AsInSource));
  parenthesized_only_line_break(f, true);
  // The test's leading comments go before `if`, and those of the `else` branch before `else`
  // further down, so they stand ahead of the keyword and not between it and its expression.
  TOLVO_TRY_VOID(format_leading_comments(f, comments->leading_comments(expr_as_node(*conditional.test))));
  f.write_element(E::static_text("if"));
  f.write_element(E::space());
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *conditional.test, ParenthesesMode::AsInSource));
  parenthesized_only_line_break(f, true);
  TOLVO_TRY_VOID(format_leading_comments(f, comments->leading_comments(expr_as_node(*conditional.orelse))));
  f.write_element(E::static_text("else"));
  f.write_element(E::space());
  return format_else_branch(f, *conditional.orelse);
}

// In `a if x else b if y else c` the second conditional has no parentheses and gets no group here,
// so it continues the chain. In `a if x else (b if y else c)` the parentheses end the chain, and
// the branch is grouped and can break on its own.
FormatResult format_else_branch(PyFormatter& f, const PyExpr& orelse) {
  if (const auto* nested = orelse.get_if<ExprIf>(); nested && !has_source_parentheses(orelse, f.context()))
    return format_nested_conditional(f, *nested, ConditionalLayout::Nested);
  auto branch = [&](PyFormatter& inner) {
    return maybe_parenthesize_expression(inner, orelse, ParenthesesMode::AsInSource);
  };
  return parenthesized_only_group(f, branch);
}

FormatResult format_nested_conditional(PyFormatter& f, const ExprIf& conditional, ConditionalLayout layout) {
  // A chain of `else` branches goes one call deeper for each link, so each link is counted. Past
  // the limit the function returns an error before writing anything.
  ExpressionDepthScope depth(f);
  if (depth.too_deep()) return std::unexpected(nested_too_deeply());
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(conditional));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(format_conditional_expression(f, conditional, layout));
  return format_trailing_comments(f, own.trailing);
}

}  // namespace vesk
