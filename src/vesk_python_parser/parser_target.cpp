// Small rules shared by the expression, argument, comprehension and
// statement grammar: assignment expressions, target contexts and checks,
// restricted operands, starred tuple elements and subscript elements.
//
// The recursive walks here follow target nesting (parentheses, brackets,
// `*`, unary operators), every level of which took a unit of the nesting
// budget when it was parsed; their depth is bounded by that budget.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;

// Tokens after which the lower part of a subscript element is a plain index,
// and at which the upper part and the step are absent.
constexpr TokenSet kElementEnd = {K::Newline, K::EndOfFile, K::Rsqb, K::Comma};

}  // namespace

ExprResult PyParser::parse_named_expression_or_higher(ExprParseContext context) {
  const TextSize start = node_start();
  ExprResult result = parse_conditional_expression(context);
  if (at(K::ColonEqual)) finish_named_expression(result, start);
  return result;
}

void PyParser::finish_named_expression(ExprResult& target, TextSize start) {
  bump(K::ColonEqual);
  // A name in parentheses is no more a valid target than any other
  // parenthesized expression.
  if (!target.expr.is<ExprName>() || target.in_parentheses)
    add_error(PyParseErrorType::Tag::InvalidNamedAssignmentTarget, target.expr.range());
  set_expr_ctx(target.expr, ExprContext::Store);
  PyExpr value = parse_conditional_expression(Ctx{}).expr;
  add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{1, 0}, node_range(start));
  target.expr = ExprNamed{.range = node_range(start), .target = std::move(target.expr), .value = std::move(value)};
  target.in_parentheses = false;
}

void set_expr_ctx(PyExpr& expr, ExprContext ctx) {
  switch (expr.kind()) {
    case ExprKind::Name:
      expr.as<ExprName>().ctx = ctx;
      return;
    case ExprKind::Attribute:
      expr.as<ExprAttribute>().ctx = ctx;
      return;
    case ExprKind::Subscript:
      expr.as<ExprSubscript>().ctx = ctx;
      return;
    case ExprKind::Starred: {
      ExprStarred& starred = expr.as<ExprStarred>();
      starred.ctx = ctx;
      set_expr_ctx(*starred.value, ctx);
      return;
    }
    case ExprKind::List: {
      ExprList& list = expr.as<ExprList>();
      list.ctx = ctx;
      for (PyExpr& element : list.elts) set_expr_ctx(element, ctx);
      return;
    }
    case ExprKind::Tuple: {
      ExprTuple& tuple = expr.as<ExprTuple>();
      tuple.ctx = ctx;
      for (PyExpr& element : tuple.elts) set_expr_ctx(element, ctx);
      return;
    }
    case ExprKind::UnaryOp:
      set_expr_ctx(*expr.as<ExprUnaryOp>().operand, ctx);
      return;
    default:
      return;
  }
}

void PyParser::validate_assignment_target(const PyExpr& expr) {
  switch (expr.kind()) {
    case ExprKind::Name:
    case ExprKind::Attribute:
    case ExprKind::Subscript:
      return;
    case ExprKind::Starred:
      validate_assignment_target(*expr.as<ExprStarred>().value);
      return;
    case ExprKind::List:
      for (const PyExpr& element : expr.as<ExprList>().elts) validate_assignment_target(element);
      return;
    case ExprKind::Tuple:
      for (const PyExpr& element : expr.as<ExprTuple>().elts) validate_assignment_target(element);
      return;
    default:
      add_error(PyParseErrorType::Tag::InvalidAssignmentTarget, expr.range());
      return;
  }
}

ExprResult PyParser::parse_restricted_operand() {
  ExprResult operand = parse_conditional_expression(Ctx{});
  // The mark also stands on a chain whose first operand alone is in
  // parentheses (`(a) or b`); the operand itself is in parentheses only when
  // a `)` was consumed after its end.
  if (operand.in_parentheses && operand.expr.range().end() < prev_token_end()) return operand;
  const char* refused = nullptr;
  switch (operand.expr.kind()) {
    case ExprKind::BoolOp:
      refused = "Boolean expression cannot be used here";
      break;
    case ExprKind::UnaryOp:
      if (operand.expr.as<ExprUnaryOp>().op == UnaryOperator::Not) refused = "Boolean expression cannot be used here";
      break;
    case ExprKind::Lambda:
      refused = "Lambda expression cannot be used here";
      break;
    case ExprKind::If:
      refused = "Conditional expression cannot be used here";
      break;
    case ExprKind::Compare:
      refused = "Comparison expression cannot be used here";
      break;
    default:
      break;
  }
  if (refused != nullptr) add_error(refused, operand.expr.range());
  return operand;
}

void PyParser::check_starred_tuple_elements(const PyExpr& expr, UnsupportedSyntaxErrorKind kind) {
  const ExprTuple* tuple = expr.get_if<ExprTuple>();
  if (tuple == nullptr || tuple->parenthesized) return;
  for (const PyExpr& element : tuple->elts)
    if (element.is<ExprStarred>()) add_unsupported_syntax_error_for_target(kind, element.range());
}

PyExpr PyParser::parse_subscript_element() {
  const TextSize start = node_start();
  OptBox<PyExpr> lower;
  if (at_expr()) {
    ExprResult element = parse_named_expression_or_higher(Ctx{Ctx::STARRED_ALLOWED});
    const bool named = !element.in_parentheses && element.expr.is<ExprNamed>();
    if (at_ts(kElementEnd)) {
      if (named) add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{3, 0}, element.expr.range());
      return std::move(element.expr);
    }
    if (named)
      add_error(PyParseErrorType::Tag::UnparenthesizedNamedExpression, element.expr.range());
    else if (!element.in_parentheses && element.expr.is<ExprStarred>())
      add_error(PyParseErrorType::Tag::StarredNotAllowed, element.expr.range());
    lower = std::move(element.expr);
  }
  expect(K::Colon);
  OptBox<PyExpr> upper;
  if (!at_ts(kElementEnd) && !at(K::Colon)) upper = parse_conditional_expression(Ctx{}).expr;
  OptBox<PyExpr> step;
  if (eat(K::Colon) && !at_ts(kElementEnd)) step = parse_conditional_expression(Ctx{}).expr;
  return ExprSlice{.range = node_range(start), .lower = std::move(lower), .upper = std::move(upper), .step = std::move(step)};
}

}  // namespace vesk
