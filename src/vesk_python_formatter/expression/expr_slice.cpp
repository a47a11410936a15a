// Slices.
#include "vesk_python_formatter/expression/expr_slice.h"

#include <algorithm>

#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/expression/expression.h"

namespace vesk {
namespace {

using E = FormatElement;

// A name, a literal other than an f-string or t-string, or a unary
// operation other than `not` on such a bound; a missing bound is simple.
bool is_simple_bound(const PyExpr* bound) {
  // Each pass either answers or steps into a unary operand: `-1` goes from the unary operation to
  // the number and is simple, `-f(x)` ends at the call and is not, and a null bound skips the
  // loop.
  while (bound != nullptr) {
    switch (bound->kind()) {
      case ExprKind::Name:
      case ExprKind::StringLiteral:
      case ExprKind::BytesLiteral:
      case ExprKind::NumberLiteral:
      case ExprKind::BooleanLiteral:
      case ExprKind::NoneLiteral:
      case ExprKind::EllipsisLiteral:
        return true;
      case ExprKind::UnaryOp: {
        const ExprUnaryOp& unary = bound->as<ExprUnaryOp>();
        if (unary.op == UnaryOperator::Not) return false;
        bound = unary.operand.get();
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// The spacing before a present bound with leading comments.
void comment_spacing(PyFormatter& f, const PyExpr& bound) {
  // Only the spacing is written here; the comments themselves come out when the bound is
  // formatted.
  const std::span<const SourceComment> leading = f.context().comments->leading_comments(expr_as_node(bound));
  if (leading.empty()) return;
  if (leading.front().is_own_line()) {
    f.write_element(E::line(LineMode::Hard));
  } else {
    f.write_element(E::space());
    f.write_element(E::space());
  }
}

}  // namespace

FormatResult format_slice(PyFormatter& f, const ExprSlice& slice) {
  const PythonFormatContext& context = f.context();
  std::optional<TextRange> lower_range;
  std::optional<TextRange> upper_range;
  if (slice.lower) lower_range = slice.lower->range();
  if (slice.upper) upper_range = slice.upper->range();
  // The bounds' ranges tell the scan which source text belongs to an expression, so that a colon
  // inside a bound, as in `x[d[1:2]:3]`, is not taken for the slice's own.
  const SliceColons colons = TOLVO_TRY(slice_colon_positions(context.source, slice.range, lower_range, upper_range));
  const SharedComments comments = context.comments;
  const std::span<const SourceComment> dangling = comments->dangling_comments(NodeRef(slice));
  // Counts the comments starting before `offset`; this relies on `run` being in source order.
  auto split_at = [&](std::span<const SourceComment> run, TextSize offset) {
    const auto at = std::partition_point(run.begin(), run.end(),
                                         [&](const SourceComment& c) { return c.slice.start < offset; });
    return static_cast<size_t>(at - run.begin());
  };
  // The colons cut the comments into up to three runs: before the first, between the two, and
  // after the second. Without a second colon, what follows the first stays in the upper run.
  const size_t lower_count = split_at(dangling, colons.first.start());
  const std::span<const SourceComment> lower_comments = dangling.first(lower_count);
  std::span<const SourceComment> upper_comments = dangling.subspan(lower_count);
  std::span<const SourceComment> step_comments;
  if (colons.second) {
    const size_t upper_count = split_at(upper_comments, colons.second->start());
    step_comments = upper_comments.subspan(upper_count);
    upper_comments = upper_comments.first(upper_count);
  }
  // One complex bound changes the spacing at every colon: `x[a:b]` stays tight, while `x[a + 1 :
  // b]` gets spaces although `b` is simple.
  const bool simple =
      is_simple_bound(slice.lower.get()) && is_simple_bound(slice.upper.get()) && is_simple_bound(slice.step.get());

  if (slice.lower) {
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *slice.lower, ParenthesesMode::AsInSource));
    // Pushes out a line suffix still pending from the bound, such as a trailing comment, before
    // the colon is written.
    f.write_element(E::flush_line_suffixes());
  } else {
    TOLVO_TRY_VOID(format_dangling_comments(f, lower_comments));
  }
  if (!simple && slice.lower) f.write_element(E::space());
  f.write_element(E::static_text(":"));
  if (!simple && slice.upper) f.write_element(E::space());
  if (slice.upper) {
    comment_spacing(f, *slice.upper);
    TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *slice.upper, ParenthesesMode::AsInSource));
    f.write_element(E::flush_line_suffixes());
  } else {
    if (!upper_comments.empty() && upper_comments.front().is_own_line()) f.write_element(E::line(LineMode::Hard));
    TOLVO_TRY_VOID(format_dangling_comments(f, upper_comments));
  }
  if (colons.second) {
    // No space goes between two adjacent colons when a step follows: `fn(x)::2` is written `fn(x)
    // :: 2`, the spaces coming from the lower bound and the step. With an upper bound it is `fn(x)
    // : up : 2`.
    if (!simple && (slice.upper || !slice.step)) f.write_element(E::space());
    f.write_element(E::static_text(":"));
    if (!simple && slice.step) f.write_element(E::space());
    if (slice.step) {
      comment_spacing(f, *slice.step);
      TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *slice.step, ParenthesesMode::AsInSource));
    } else if (!step_comments.empty()) {
      // With the step missing, its comments start on a line below the second colon.
      f.write_element(E::line(LineMode::Hard));
      TOLVO_TRY_VOID(format_dangling_comments(f, step_comments));
    }
  }
  return {};
}

}  // namespace vesk
