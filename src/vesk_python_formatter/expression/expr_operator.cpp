// Named expressions, unary operations and starred expressions.
#include "vesk_python_formatter/expression/expr_operator.h"

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"

namespace vesk {
namespace {

using E = FormatElement;

}  // namespace

FormatResult format_named_expression(PyFormatter& f, const ExprNamed& named) {
  // The group holds the target and a possible break after it but not `:=`, so the value breaking
  // does not push the operator onto a new line.
  f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, *named.target, ParenthesesMode::AsInSource));
  parenthesized_only_line_break(f, true);
  f.write_element(E::end(TagKind::Group));
  f.write_element(E::static_text(":="));
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(named));
  if (!dangling.empty()) {
    TOLVO_TRY_VOID(format_dangling_comments(f, dangling));
    // A Python comment runs to the end of its line; without this break the value would become part
    // of it.
    f.write_element(E::line(LineMode::Hard));
  } else {
    f.write_element(E::space());
  }
  return maybe_parenthesize_expression(f, *named.value, ParenthesesMode::AsInSource);
}

FormatResult format_unary_operation(PyFormatter& f, const ExprUnaryOp& unary) {
  f.write_element(E::static_text(display_text(unary.op)));
  TOLVO_TRY_VOID(format_trailing_comments(f, f.context().comments->dangling_comments(NodeRef(unary))));
  // When this holds, the operand starts on a line of its own, which also takes the place of the
  // space after `not`.
  if (unary_parentheses_need(unary, f.context())) {
    f.write_element(E::line(LineMode::Hard));
  } else if (unary.op == UnaryOperator::Not) {
    f.write_element(E::space());
  }
  // A power gets its pair even if the source had none, so `-x ** 2` is written `-(x**2)`; other
  // operands keep what the source has.
  return maybe_parenthesize_expression(f, *unary.operand,
                                       is_power_operand(unary) ? ParenthesesMode::Always : ParenthesesMode::AsInSource);
}

FormatResult format_starred(PyFormatter& f, const ExprStarred& starred) {
  f.write_element(E::static_text("*"));
  TOLVO_TRY_VOID(format_dangling_comments(f, NodeRef(starred)));
  // No space is written after the star, so without comments `* a` comes out as `*a`.
  return maybe_parenthesize_expression(f, *starred.value, ParenthesesMode::AsInSource);
}

}  // namespace vesk
