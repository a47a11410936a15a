// The statements made of a keyword and a list: `global a, b`,
// `nonlocal a, b` and `del x, y[0], z.attr`.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;
using Tag = RecoveryContextKind::Tag;

// The names after `global` or `nonlocal` (the keyword consumed).
ThinList<Identifier> parse_identifier_list(PyParser& parser, std::vector<Identifier>& stack) {
  const size_t base = stack.size();
  parser.parse_comma_separated_list(
      RecoveryContextKind{Tag::Identifiers}, [&] { return parser.at(K::Name) || parser.at_soft_keyword(); },
      [&] { return parser.at(K::Newline) || parser.at(K::Semi); },
      [&] { stack.push_back(parser.parse_identifier(Ctx{})); });
  return take_above(stack, base);
}

// Records "Invalid delete target" at every part of `expr` that cannot be
// deleted. The walk follows tuple and list nesting, which the nesting
// budget bounded when the target was parsed.
void validate_delete_target(PyParser& parser, const PyExpr& expr) {
  switch (expr.kind()) {
    case ExprKind::Name:
    case ExprKind::Attribute:
    case ExprKind::Subscript:
      return;
    case ExprKind::List:
      for (const PyExpr& element : expr.as<ExprList>().elts) validate_delete_target(parser, element);
      return;
    case ExprKind::Tuple:
      for (const PyExpr& element : expr.as<ExprTuple>().elts) validate_delete_target(parser, element);
      return;
    default:
      parser.add_error(ErrTag::InvalidDeleteTarget, expr.range());
      return;
  }
}

// `global` or `nonlocal` and its names, as the record R.
template <class R>
PyStmt parse_names_statement(PyParser& parser, std::vector<Identifier>& stack, PyTokenKind keyword, ErrTag empty) {
  const TextSize start = parser.node_start();
  parser.bump(keyword);
  ThinList<Identifier> names = parse_identifier_list(parser, stack);
  if (names.empty()) parser.add_error(empty, parser.current_token_range());
  return R{.range = parser.node_range(start), .names = std::move(names)};
}

}  // namespace

PyStmt PyParser::parse_global_statement() {
  return parse_names_statement<StmtGlobal>(*this, statement_stacks_.identifiers, K::Global, ErrTag::EmptyGlobalNames);
}

PyStmt PyParser::parse_nonlocal_statement() {
  return parse_names_statement<StmtNonlocal>(*this, statement_stacks_.identifiers, K::Nonlocal,
                                             ErrTag::EmptyNonlocalNames);
}

PyStmt PyParser::parse_delete_statement() {
  const TextSize start = node_start();
  bump(K::Del);
  const size_t base = expression_stack_.size();
  parse_comma_separated_list(
      RecoveryContextKind{Tag::DeleteTargets}, [this] { return at_expr(); },
      [this] { return at(K::Newline) || at(K::Semi); },
      [this] {
        PyExpr target = parse_conditional_expression(Ctx{Ctx::STARRED_ALLOWED}).expr;
        set_expr_ctx(target, ExprContext::Del);
        validate_delete_target(*this, target);
        expression_stack_.push_back(std::move(target));
      });
  ThinList<PyExpr> targets = take_expressions(base);
  if (targets.empty()) add_error(ErrTag::EmptyDeleteTargets, current_token_range());
  return StmtDelete{.range = node_range(start), .targets = std::move(targets)};
}

}  // namespace vesk
