// Comprehension clauses (`for ... in ... if ...`) and generator expressions.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;

}  // namespace

ThinList<Comprehension> PyParser::parse_comprehension_clauses() {
  ThinList<Comprehension> clauses;
  // Without a leading `for` or `async` the result is empty and no token is consumed.
  if (!at(K::For) && !at(K::Async)) return clauses;
  clauses.reserve(1);
  ParserProgress progress;
  while (at(K::For) || at(K::Async)) {
    progress.check(*this);
    const TextSize start = node_start();
    const bool is_async = eat(K::Async);
    // After `async` any token may follow, so `for` is expected with an error if absent. Otherwise
    // the loop condition has already established `for`.
    if (is_async)
      expect(K::For);
    else
      bump(K::For);

    // Excluding `in` keeps `for x in y` from being read as having the comparison `x in y` for its
    // target.
    PyExpr target = parse_expression_list(Ctx{Ctx::IN_EXCLUDED | Ctx::STARRED_ALLOWED}).expr;
    set_expr_ctx(target, ExprContext::Store);
    validate_assignment_target(target);
    expect(K::In);
    // The iterable and the conditions reach as far as `or`: a conditional
    // expression, lambda or `:=` ends them.
    PyExpr iter = parse_chain(binding::kAny, Ctx{}).expr;

    // Conditions gather on the shared stack above `base`, so `if a if b` yields two entries in
    // source order and leaves outer expressions untouched.
    const size_t base = expression_stack_.size();
    ParserProgress conditions;
    while (at(K::If)) {
      conditions.check(*this);
      bump(K::If);
      expression_stack_.push_back(parse_chain(binding::kAny, Ctx{}).expr);
    }
    clauses.push_back(Comprehension{.range = node_range(start),
                                    .target = std::move(target),
                                    .iter = std::move(iter),
                                    .ifs = take_expressions(base),
                                    .is_async = is_async});
  }
  clauses.shrink_to_fit();
  return clauses;
}

// The caller has already parsed `element` and passes `start`, as the node begins before the
// clauses read here.
PyExpr PyParser::parse_generator_expression(PyExpr element, TextSize start, bool parenthesized) {
  ThinList<Comprehension> generators = parse_comprehension_clauses();
  // The closing parenthesis is consumed before the range is taken, so that the range includes it.
  if (parenthesized) expect(K::Rpar);
  return ExprGenerator{.range = node_range(start),
                       .elt = std::move(element),
                       .generators = std::move(generators),
                       .parenthesized = parenthesized};
}

}  // namespace vesk
