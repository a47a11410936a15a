// `with` statements: where the parentheses around the items go. Enclosing
// several items in one pair of parentheses is valid from Python 3.9 on, so
// the layout depends on the target version, on what the source has, on a
// magic trailing comma and on comments.
#include <algorithm>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_formatter/statement/clause.h"
#include "vesk_python_formatter/statement/compound.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

// The items comma-separated, each in `ItemsParenthesized`; a trailing comma
// when the enclosing group breaks.
FormatResult format_with_items_joined(PyFormatter& f, const StmtWith& statement) {
  // The start of the first body statement is passed to the list below, and `front()` on an empty
  // span is undefined, so an empty body has to stop here.
  if (statement.body.empty()) stop("assertion failed: a with statement has a body");
  const std::span<const WithItem> items = statement.items.span();
  CommaSeparatedList list(f, statement.body.span().front().range().start());
  for (const WithItem& item : items) {
    list.add_entry(item.range.end(), [&](PyFormatter& inner) -> FormatResult {
      return format_with_item(inner, item, WithItemLayout::ItemsParenthesized, items.size() == 1);
    });
  }
  return list.finish();
}

// The items separated by ", " that never breaks, none in added parentheses.
FormatResult format_with_items_plain(PyFormatter& f, std::span<const WithItem> items) {
  bool first = true;
  for (const WithItem& item : items) {
    if (!first) f.write_fmt(E::static_text(","), E::space());
    first = false;
    // The last argument matters in this layout: a lone item may gain parentheses when it breaks,
    // but one of several is treated so just when the source already has them.
    TOLVO_TRY_VOID(format_with_item(f, item, WithItemLayout::NoItemParentheses, items.size() == 1));
  }
  return {};
}

// Whether the source encloses the items in parentheses after `with`.
std::expected<bool, FormatError> items_enclosed_in_source(const StmtWith& statement, std::string_view source) {
  // The range ends where the first item starts. For `with (a, b):` it yields `with` and `(`, for
  // `with a, b:` just `with`.
  SimpleTokenizer tokens =
      simple_tokenizer_new(source, TextRange(statement.range.start(), statement.items.span().front().range.start()));
  bool keyword = false;
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    if (is_trivia(token->kind)) continue;
    // `async` is passed over before the keyword is found. The next token is then taken as the
    // keyword, and a further one ahead of the first item counts as the opening parenthesis.
    if (!keyword && token->kind == SimpleTokenKind::Async) continue;
    if (keyword) return true;
    keyword = true;
  }
  // A range without a keyword is reported as an error, so that it is not mistaken for items
  // without parentheses.
  if (!keyword) return std::unexpected(FormatError::syntax_error("Expected a with keyword, didn't find any token"));
  return false;
}

bool magic_comma_after_items(const StmtWith& statement, const PythonFormatContext& context) {
  const std::span<const WithItem> items = statement.items.span();
  if (items.empty() || context.options.ignores_magic_trailing_comma()) return false;
  // Starting at the end of the last item keeps separators between items out of the range: in `with
  // (a, b):` the comma lies before it.
  return source_has_trailing_comma(TextRange(items.back().range.end(), statement.range.end()), context);
}

// True for 3.8 and for 2.7, false for 3.9. The major version is compared first, so the minor one
// counts just within Python 3.
bool before_3_9(TargetVersion version) { return version.major < 3 || (version.major == 3 && version.minor <= 8); }

// Tries the layouts in order, and the first match wins. A comment between `with` and the first
// item, or a comma after the last one, can stand only inside parentheses, so those two cases are
// settled before the target version is considered.
FormatResult format_with_header(PyFormatter& f, const StmtWith& statement,
                                std::span<const SourceComment> parenthesized_comments) {
  const PythonFormatContext& context = f.context();
  if (statement.is_async) f.write_fmt(E::static_text("async"), E::space());
  f.write_fmt(E::static_text("with"), E::space());
  const std::span<const WithItem> items = statement.items.span();
  auto joined = [&](PyFormatter& inner) -> FormatResult { return format_with_items_joined(inner, statement); };
  if (!parenthesized_comments.empty()) return write_in_parentheses(f, "(", parenthesized_comments, joined, ")", false);
  if (magic_comma_after_items(statement, context)) return breaking_parentheses_group(f, joined, true);
  if (items.size() == 1) {
    // A comment runs to the end of its line, and the header can go on to the next line only inside
    // parentheses. So comments on a lone item force a pair around it.
    const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(NodeRef(items.front()));
    if (!own.leading.empty() || !own.trailing.empty()) return write_in_parentheses(f, "(", {}, joined, ")", false);
  }
  // The expression's own pair is reused here. Falling through to the group at the end could put a
  // second pair around the whole item.
  if (items.size() == 1 && has_source_parentheses(items.front().context_expr, context))
    return format_with_item(f, items.front(), WithItemLayout::SingleParenthesizedContext, true);
  // For target 3.8, `with a, b:` is written plainly, while several items already enclosed in the
  // source go on to the parenthesized group. A lone item is written plainly in either case.
  if (before_3_9(context.options.target_version)) {
    if (items.size() < 2 || !TOLVO_TRY(items_enclosed_in_source(statement, context.source)))
      return format_with_items_plain(f, items);
  }
  if (items.size() != 1) return breaking_parentheses_group(f, joined, true);
  const WithItem& item = items.front();
  // Without a target the item is just its expression, so parentheses around the expression do the
  // work of a pair around the item.
  if (!item.optional_vars) return format_with_item(f, item, WithItemLayout::SingleWithoutTarget, true);
  if (can_drop_optional_parentheses(item.context_expr, context)) {
    // Expressions with source parentheses have already returned above, so `ItemsParenthesized`
    // adds no pair around the expression, and the pair of the surrounding group is the one that
    // counts.
    return omissible_parentheses_group(f, [&](PyFormatter& inner) -> FormatResult {
      return format_with_item(inner, item, WithItemLayout::ItemsParenthesized, true);
    });
  }
  return breaking_parentheses_group(f, joined, true);
}

}  // namespace

// Writes leading comments, expression, optional target and trailing comments. `layout` says who is
// responsible for parentheses, this item or its caller, and `single` whether the item stands
// alone.
FormatResult format_with_item(PyFormatter& f, const WithItem& item, WithItemLayout layout, bool single) {
  const SharedComments comments = f.context().comments;
  const NodeRef self(item);
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(self);
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  const PyExpr& expr = item.context_expr;
  const bool source_parentheses = has_source_parentheses(expr, f.context());
  switch (layout) {
    case WithItemLayout::SingleParenthesizedContext:
    case WithItemLayout::SingleWithoutTarget:
      TOLVO_TRY_VOID(parenthesize_in_position(f, self, expr, ParenthesizePlacement::WhenBreakingBestFit));
      break;
    case WithItemLayout::NoItemParentheses:
      TOLVO_TRY_VOID(parenthesize_in_position(f, self, expr,
                                              single || source_parentheses
                                                  ? ParenthesizePlacement::WhenBreakingBestFit
                                                  : ParenthesizePlacement::WhenRequired));
      break;
    case WithItemLayout::ItemsParenthesized:
      // The caller provides the outer pair. For `with (a):` the inner pair is redundant and goes,
      // and an expression without source parentheses gets none. In `with ((a), b):` the expression
      // `a` may keep its pair when it breaks.
      if ((!item.optional_vars && single) || !source_parentheses) {
        TOLVO_TRY_VOID(maybe_parenthesize_expression(f, expr, ParenthesesMode::Never));
      } else {
        TOLVO_TRY_VOID(parenthesize_in_position(f, self, expr, ParenthesizePlacement::WhenBreakingNested));
      }
      break;
  }
  if (item.optional_vars) {
    const PyExpr& target = *item.optional_vars;
    f.write_fmt(E::space(), E::static_text("as"), E::space());
    // Comments held by the item itself go in front of the target, which needs parentheses to
    // continue on the following line. The target is written with `Never` so that it does not add a
    // second pair.
    if (!own.dangling.empty()) {
      TOLVO_TRY_VOID(write_in_parentheses(
          f, "(", own.dangling,
          [&](PyFormatter& inner) -> FormatResult {
            return maybe_parenthesize_expression(inner, target, ParenthesesMode::Never);
          },
          ")", false));
    } else {
      TOLVO_TRY_VOID(maybe_parenthesize_expression(f, target, ParenthesesMode::AsInSource));
    }
  }
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_with_statement(PyFormatter& f, const StmtWith& statement) {
  const SharedComments comments = f.context().comments;
  const NodeRef self(statement);
  const std::span<const SourceComment> dangling = comments->dangling_comments(self);
  size_t split = 0;
  // `front()` needs an item. With none, `split` stays 0 and all dangling comments go to the
  // clause.
  if (!statement.items.empty()) {
    const TextSize first_item = statement.items.span().front().range.start();
    // Relies on comments in source order. With the first item at 20 and comments starting at 8 and
    // 35, `split` is 1: the first goes inside the parentheses, the second to the clause.
    split = static_cast<size_t>(
        std::partition_point(dangling.begin(), dangling.end(),
                             [&](const SourceComment& c) { return c.range().start() < first_item; }) -
        dangling.begin());
  }
  const std::span<const SourceComment> parenthesized = dangling.first(split);
  auto header = [&](PyFormatter& inner) -> FormatResult { return format_with_header(inner, statement, parenthesized); };
  // A `with` statement has no further clause, so its body is marked as the last one.
  return format_clause(f, ClauseRequest{{ClauseHeaderKind::With, self},
                                        std::nullopt,
                                        header,
                                        dangling.subspan(split),
                                        statement.body.span(),
                                        BodyKind::ClauseBodyLast});
}

}  // namespace vesk
