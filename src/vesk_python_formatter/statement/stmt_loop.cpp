// `while` and `for` loops with their `else` clauses.
#include <algorithm>

#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/statement/clause.h"
#include "vesk_python_formatter/statement/compound.h"

namespace vesk {
namespace {

using E = FormatElement;

// Writes a loop: its own clause (header by `header`), then its `else` clause.
// The statement's dangling comments before `body_start` follow the loop's
// colon; the rest belong to the `else` part: own-line ones above `else`, the
// others after its colon.
FormatResult format_loop(PyFormatter& f, NodeRef self, ClauseHeaderKind kind, ClauseHeaderKind else_kind,
                         FunctionRef<FormatResult(PyFormatter&)> header, std::span<const PyStmt> body,
                         std::span<const PyStmt> orelse, TextSize body_start) {
  const SharedComments comments = f.context().comments;
  const std::span<const SourceComment> dangling = comments->dangling_comments(self);
  // The binary search relies on the dangling comments being in source order. For a loop with `# a`
  // after its colon, `# b` above `else` and `# c` after the `else` colon, only `# a` ends before
  // the body starts; `# b` and `# c` go to the `else` part.
  const auto split = std::partition_point(dangling.begin(), dangling.end(),
                                          [&](const SourceComment& c) { return c.range().end() < body_start; });
  const std::span<const SourceComment> colon_comments = dangling.first(static_cast<size_t>(split - dangling.begin()));
  const std::span<const SourceComment> else_comments = dangling.subspan(colon_comments.size());
  TOLVO_TRY_VOID(format_clause(f, ClauseRequest{{kind, self},
                                                std::nullopt,
                                                header,
                                                colon_comments,
                                                body,
                                                orelse.empty() ? BodyKind::ClauseBodyLast : BodyKind::ClauseBodyFollowed}));
  if (orelse.empty()) return {};
  // The first comment that is not on its own line ends the group above `else`, and it and all
  // later ones follow the colon. In the example, `# b` goes above and `# c` after.
  const auto own_line_end = std::find_if(else_comments.begin(), else_comments.end(),
                                         [](const SourceComment& c) { return !c.is_own_line(); });
  const std::span<const SourceComment> above = else_comments.first(static_cast<size_t>(own_line_end - else_comments.begin()));
  auto else_header = [](PyFormatter& inner) -> FormatResult {
    inner.write_element(E::static_text("else"));
    return FormatResult{};
  };
  // Both clauses pass the same node, since a loop's `else` has none of its own; only the kind
  // tells the two headers apart. The loop body's last statement goes with the comments above
  // `else`, or an empty reference if there is no such statement.
  return format_clause(f, ClauseRequest{{else_kind, self},
                                        AlternateBranchComments{above, body.empty() ? NodeRef() : NodeRef(body.back())},
                                        else_header,
                                        else_comments.subspan(above.size()),
                                        orelse,
                                        BodyKind::ClauseBodyLast});
}

}  // namespace

FormatResult format_while_statement(PyFormatter& f, const StmtWhile& statement) {
  const NodeRef self(statement);
  auto header = [&](PyFormatter& inner) -> FormatResult {
    inner.write_fmt(E::static_text("while"), E::space());
    return parenthesize_in_position(inner, self, *statement.test, ParenthesizePlacement::WhenBreakingBestFit);
  };
  // `front()` is undefined on an empty body, so the end of the condition stands in as the
  // boundary. Dangling comments after the condition then fall into the `else` part.
  const TextSize body_start =
      statement.body.empty() ? statement.test->range().end() : statement.body.span().front().range().start();
  return format_loop(f, self, ClauseHeaderKind::While, ClauseHeaderKind::ElseOfWhile, header, statement.body.span(),
                     statement.orelse.span(), body_start);
}

// A tuple target loses its source parentheses, so `for (a, b) in pairs` becomes `for a, b in
// pairs`. Any other target may get parentheses when it has to break, and it is passed as its own
// parent, not the loop.
FormatResult format_for_target(PyFormatter& f, const PyExpr& target) {
  if (const auto* tuple = target.get_if<ExprTuple>())
    return format_tuple_with_comments(f, TupleParentheses::DropSourceParentheses, *tuple);
  return parenthesize_in_position(f, NodeRef(target), target, ParenthesizePlacement::WhenBreakingBestFit);
}

FormatResult format_for_statement(PyFormatter& f, const StmtFor& statement) {
  const NodeRef self(statement);
  auto header = [&](PyFormatter& inner) -> FormatResult {
    if (statement.is_async) inner.write_fmt(E::static_text("async"), E::space());
    inner.write_fmt(E::static_text("for"), E::space());
    // A failure in the target returns at once, so neither `in` nor the iterable is written after
    // it.
    TOLVO_TRY_VOID(format_for_target(inner, *statement.target));
    inner.write_fmt(E::space(), E::static_text("in"), E::space());
    return parenthesize_in_position(inner, self, *statement.iter, ParenthesizePlacement::WhenBreakingBestFit);
  };
  // The same boundary as for `while`, with the iterable as the last part of the header when the
  // body is empty.
  const TextSize body_start =
      statement.body.empty() ? statement.iter->range().end() : statement.body.span().front().range().start();
  return format_loop(f, self, ClauseHeaderKind::For, ClauseHeaderKind::ElseOfFor, header, statement.body.span(),
                     statement.orelse.span(), body_start);
}

}  // namespace vesk
