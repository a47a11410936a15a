// Statements: the dispatch at a statement's first token, the terminator of a
// simple statement, and the simple statements (expression statements and
// assignments of every kind, `return`, `raise`, `assert`, `pass`, `break`,
// `continue`, type aliases, `lazy` imports and IPython escape lines).
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;

// Used for a statement's opening expression and for the right side of plain, annotated and
// augmented assignments, so `*a, b` and `yield x` parse in either place. In `a = b = c` each link
// is read with these flags, because whether it is a target or the value depends on the token after
// it. `return` takes the two starred flags without the yield one, and `raise` takes none.
constexpr Ctx kStatementExpression{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED | Ctx::YIELD_ALLOWED};

// The binary operator of an augmented-assignment token, if it is one.
std::optional<BinaryOperator> augmented_operator(PyTokenKind kind) {
  switch (kind) {
    case K::PlusEqual: return BinaryOperator::Add;
    case K::MinusEqual: return BinaryOperator::Sub;
    case K::StarEqual: return BinaryOperator::Mult;
    case K::AtEqual: return BinaryOperator::MatMult;
    case K::SlashEqual: return BinaryOperator::Div;
    case K::PercentEqual: return BinaryOperator::Mod;
    case K::DoubleStarEqual: return BinaryOperator::Pow;
    case K::LeftShiftEqual: return BinaryOperator::LShift;
    case K::RightShiftEqual: return BinaryOperator::RShift;
    case K::VbarEqual: return BinaryOperator::BitOr;
    case K::CircumflexEqual: return BinaryOperator::BitXor;
    case K::AmperEqual: return BinaryOperator::BitAnd;
    case K::DoubleSlashEqual: return BinaryOperator::FloorDiv;
    // Plain `=` and `:` also land here. The empty result sends the caller on to its remaining
    // cases.
    default: return std::nullopt;
  }
}

// Lists, tuples and starred expressions are refused here, although `validate_assignment_target`
// accepts them for plain `=`: `a, b = v` passes, `a, b += v` does not. Parentheses around the
// target play no part in this test.
bool is_plain_target(const PyExpr& expr) {
  return expr.is<ExprName>() || expr.is<ExprAttribute>() || expr.is<ExprSubscript>();
}

// What follows a simple statement: a newline or `;` (consumed), or a token
// reported as the start of a statement that should have been separated.
void parse_statement_terminator(PyParser& parser) {
  if (parser.eat(K::Newline)) return;
  if (parser.eat(K::Semi)) {
    // In `a;` at the end of a line both tokens belong to this terminator; otherwise the newline
    // would be left as the first token of the next statement.
    if (parser.eat(K::Newline)) return;
    // In `a; if b: ...` the error is placed on `if`, but the token is not consumed, so the
    // compound statement can still be parsed by the next call.
    if (parser.at_ts(token_sets::kCompoundStatementStart))
      parser.add_error(ErrTag::CompoundStatementOnSameLine, parser.current_token_range());
    return;
  }
  // For `a b` nothing is consumed: the error points at `b`, which stays current and can start the
  // next statement.
  if (parser.at_ts(token_sets::kSimpleStatementStart))
    parser.add_error(ErrTag::SimpleStatementsOnSameLine, parser.current_token_range());
  else if (parser.at_ts(token_sets::kCompoundStatementStart))
    parser.add_error(ErrTag::CompoundStatementOnSameLine, parser.current_token_range());
}

// `x: T` and `x: T = value`; the current token is the `:`.
[[gnu::noinline]] PyStmt finish_annotated_assignment(PyParser& parser, ExprResult target, TextSize start) {
  parser.bump(K::Colon);
  // Lists and tuples are tested first because they would also fail `is_plain_target` and get its
  // general error. In every case parsing goes on and the statement is still built around the
  // refused target.
  if (target.expr.is<ExprList>())
    parser.add_error("Only single target (not list) can be annotated", target.expr.range());
  else if (target.expr.is<ExprTuple>())
    parser.add_error("Only single target (not tuple) can be annotated", target.expr.range());
  else if (!is_plain_target(target.expr))
    parser.add_error(ErrTag::InvalidAnnotatedAssignmentTarget, target.expr.range());
  set_expr_ctx(target.expr, ExprContext::Store);
  PyExpr annotation = parser.parse_conditional_expression(Ctx{}).expr;
  OptBox<PyExpr> value;
  // `x: int` leaves the value empty without an error. `x: int =` leaves it empty too, but records
  // that an expression was expected.
  if (parser.eat(K::Equal)) {
    if (parser.at_expr())
      value = parser.parse_expression_list(kStatementExpression).expr;
    else
      parser.add_error(ErrTag::ExpectedExpression, parser.current_token_range());
  }
  // True for `x: int`, false for `(x): int` and `a.b: int`. It has to be worked out before the
  // return below, which moves the target away.
  const bool simple = target.expr.is<ExprName>() && !target.in_parentheses;
  return StmtAnnAssign{.range = parser.node_range(start),
                       .target = std::move(target.expr),
                       .annotation = std::move(annotation),
                       .value = std::move(value),
                       .simple = simple};
}

// `a = b = value`; the current token is the first `=`.
[[gnu::noinline]] PyStmt finish_assignment(PyParser& parser, PyExpr first, TextSize start) {
  parser.bump(K::Equal);
  std::vector<PyExpr>& targets = parser.expression_stack();
  // The stack is shared with other expression parsing, so it may already hold entries of an
  // enclosing construct. `base` marks where this statement's targets begin, and only those from
  // there on are taken off at the end.
  const size_t base = targets.size();
  targets.push_back(std::move(first));
  PyExpr value = parser.parse_expression_list(kStatementExpression).expr;
  // A single `a = v` skips the list parsing altogether.
  if (parser.at(K::Equal)) {
    parser.parse_list(
        RecoveryContextKind{RecoveryContextKind::Tag::AssignmentTargets}, [&] { return parser.at(K::Equal); },
        [&] { return parser.at(K::Newline) || parser.at(K::Semi); },
        [&] {
          parser.bump(K::Equal);
          // What was read as the value turns out to be a target once another `=` follows, so it is
          // pushed before being overwritten. For `a = b = c`, `a` is on the stack and the value is
          // `b`; the second `=` pushes `b` and reads `c`, giving targets `a`, `b` and value `c`.
          parser.expression_stack().push_back(std::move(value));
          value = parser.parse_expression_list(kStatementExpression).expr;
        });
  }
  ThinList<PyExpr> list = parser.take_expressions(base);
  // Targets were parsed as ordinary expressions, so their store context is set only now, reaching
  // into nested lists, tuples and starred items. A target such as `a + 1` gets an error but stays
  // in the list.
  for (PyExpr& target : list) {
    set_expr_ctx(target, ExprContext::Store);
    parser.validate_assignment_target(target);
  }
  return StmtAssign{.range = parser.node_range(start), .targets = std::move(list), .value = std::move(value)};
}

[[gnu::noinline]] PyStmt finish_augmented_assignment(PyParser& parser, PyExpr target, BinaryOperator op, TextSize start) {
  // The caller has already turned this token into `op`, so whichever operator it is can simply be
  // skipped.
  parser.bump_any();
  if (!is_plain_target(target)) parser.add_error(ErrTag::InvalidAugmentedAssignmentTarget, target.range());
  set_expr_ctx(target, ExprContext::Store);
  PyExpr value = parser.parse_expression_list(kStatementExpression).expr;
  return StmtAugAssign{.range = parser.node_range(start), .target = std::move(target), .op = op, .value = std::move(value)};
}

[[gnu::noinline]] PyStmt parse_expression_statement(PyParser& parser, TextSize start) {
  // A target and a plain expression look alike from the left, so the expression is parsed first
  // and the token after it decides the kind of statement. Its parenthesis mark is passed on only
  // where it matters: to annotations and to the `?` escape.
  ExprResult first = parser.parse_expression_list(kStatementExpression);
  const PyTokenKind kind = parser.current_token_kind();
  if (kind == K::Colon) return finish_annotated_assignment(parser, std::move(first), start);
  if (kind == K::Equal) return finish_assignment(parser, std::move(first.expr), start);
  if (const std::optional<BinaryOperator> op = augmented_operator(kind))
    return finish_augmented_assignment(parser, std::move(first.expr), *op, start);
  if (kind == K::Question) return parser.parse_help_end_escape(std::move(first.expr), first.in_parentheses, start);
  // No target check: `*a`, `yield x` and `a, b` all stand as statements.
  return StmtExpr{.range = parser.node_range(start), .value = std::move(first.expr)};
}

[[gnu::noinline]] PyStmt parse_return_statement(PyParser& parser, TextSize start) {
  parser.bump(K::Return);
  OptBox<PyExpr> value;
  // A `return` with no expression after it leaves the value empty and is no error.
  if (parser.at_expr()) {
    value = parser.parse_expression_list(Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED}).expr;
    // Reports each starred element of `return *a, b`; `return (*a, b)` passes, since the check
    // ignores parenthesized tuples.
    parser.check_starred_tuple_elements(*value, UnsupportedSyntaxErrorKind{5, 0});
  }
  return StmtReturn{.range = parser.node_range(start), .value = std::move(value)};
}

// `raise a, b` is reported over the whole tuple, `raise (a, b)` is not. The expression is left
// unchanged, so the caller still stores it.
void refuse_bare_tuple(PyParser& parser, const PyExpr& expr) {
  const ExprTuple* tuple = expr.get_if<ExprTuple>();
  if (tuple != nullptr && !tuple->parenthesized) parser.add_error(ErrTag::UnparenthesizedTupleExpression, tuple->range);
}

[[gnu::noinline]] PyStmt parse_raise_statement(PyParser& parser, TextSize start) {
  parser.bump(K::Raise);
  OptBox<PyExpr> exc;
  // A bare `raise` ends at its newline, and also at `;` or the end of the
  // input, where Python accepts it just the same.
  const bool bare = parser.at(K::Newline) || parser.at(K::Semi) || parser.at(K::EndOfFile);
  if (parser.at(K::From)) {
    // `from` is reported but not consumed, so `raise from e` still gets its cause below, with an
    // empty exception.
    parser.add_error("Exception missing in `raise` statement with cause", parser.current_token_range());
  } else if (!bare) {
    exc = parser.parse_expression_list(Ctx{}).expr;
    refuse_bare_tuple(parser, *exc);
  }
  OptBox<PyExpr> cause;
  if (parser.eat(K::From)) {
    cause = parser.parse_expression_list(Ctx{}).expr;
    refuse_bare_tuple(parser, *cause);
  }
  return StmtRaise{.range = parser.node_range(start), .exc = std::move(exc), .cause = std::move(cause)};
}

[[gnu::noinline]] PyStmt parse_assert_statement(PyParser& parser, TextSize start) {
  parser.bump(K::Assert);
  PyExpr test = parser.parse_conditional_expression(Ctx{}).expr;
  OptBox<PyExpr> msg;
  if (parser.eat(K::Comma)) {
    // Reached only after a comma, so `assert x,` is an error while `assert x` simply has no
    // message.
    if (parser.at_expr())
      msg = parser.parse_conditional_expression(Ctx{}).expr;
    else
      parser.add_error(ErrTag::ExpectedExpression, parser.current_token_range());
  }
  return StmtAssert{.range = parser.node_range(start), .test = std::move(test), .msg = std::move(msg)};
}

// `type Name[params] = value`; the current token is the `type` keyword.
[[gnu::noinline]] PyStmt parse_type_alias_statement(PyParser& parser, TextSize start) {
  // Must come before the keyword is consumed, because the range reported is that of the current
  // token.
  parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{10, 0}, parser.current_token_range());
  parser.bump(K::Type);
  Identifier identifier = parser.parse_identifier(Ctx{});
  PyExpr name = ExprName{.range = identifier.range, .id = std::move(identifier.id)};
  // The alias statement binds its name, so the name is marked as stored, like an assignment
  // target.
  set_expr_ctx(name, ExprContext::Store);
  OptBox<TypeParams> type_params = parser.parse_type_params();
  parser.expect(K::Equal);
  PyExpr value = parser.parse_conditional_expression(Ctx{}).expr;
  return StmtTypeAlias{.range = parser.node_range(start),
                       .name = std::move(name),
                       .type_params = std::move(type_params),
                       .value = std::move(value)};
}

// `lazy import ...` / `lazy from ...`; the current token is `lazy`.
[[gnu::noinline]] PyStmt parse_lazy_import(PyParser& parser, TextSize start) {
  parser.add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{9, 0}, parser.current_token_range());
  parser.bump(K::Lazy);
  if (parser.at(K::Import)) return parser.parse_import_statement(start, /*is_lazy=*/true);
  // The caller enters only when `import` or `from` follows `lazy`, so this must be `from`. `start`
  // lies at `lazy`, which keeps that word inside the statement's range.
  return parser.parse_from_import_statement(start, /*is_lazy=*/true);
}

bool is_type_alias_start(PyParser& parser) {
  // Looks past `type` without consuming anything. `type X = int` and `type X[T] = int` qualify, as
  // does a soft keyword used as the name. `type = 5` and `type(x)` fail on the first token after
  // `type` and remain expressions.
  const auto [name, after] = parser.peek2();
  return (name == K::Name || is_soft_keyword(name)) && (after == K::Equal || after == K::Lsqb);
}

}  // namespace

// Every branch hands its caller's slot on (no statement is held here), so
// this frame stays out of the way of nested blocks.
PyStmt PyParser::parse_statement() {
  switch (current_token_kind()) {
    case K::At:
      return parse_decorated_statement();
    case K::Async:
      return parse_async_statement();
    case K::Class:
      return parse_class_definition(ThinList<Decorator>(), node_start());
    case K::Def:
      return parse_function_definition(ThinList<Decorator>(), node_start(), /*is_async=*/false);
    case K::For:
      return parse_for_statement(node_start(), /*is_async=*/false);
    case K::If:
      return parse_if_statement();
    case K::Try:
      return parse_try_statement();
    case K::While:
      return parse_while_statement();
    case K::With:
      return parse_with_statement(node_start(), /*is_async=*/false);
    case K::Match:
      // Chosen on the token alone, without the lookahead that `type` and `lazy` get, so
      // `parse_match_statement` receives the token whatever follows it.
      return parse_match_statement();
    default:
      return parse_terminated_simple_statement();
  }
}

PyStmt PyParser::parse_terminated_simple_statement() {
  PyStmt statement = parse_simple_statement();
  // Runs after the statement is built, so the newline or `;` lies outside the statement's range.
  // In `a; b` this call returns `a`, and `b` is left for the next one.
  parse_statement_terminator(*this);
  return statement;
}

PyStmt PyParser::parse_simple_statement() {
  const TextSize start = node_start();
  switch (current_token_kind()) {
    case K::IpyEscapeCommand: {
      IpyEscapeCommand command = take_ipy_escape_command(/*statement_form=*/true);
      return StmtIpyEscapeCommand{.range = node_range(start), .kind = command.kind, .value = std::move(command.value)};
    }
    case K::Assert:
      return parse_assert_statement(*this, start);
    case K::Break:
      // The keyword has to be consumed before `node_range` is taken, so that the range covers it.
      bump(K::Break);
      return StmtBreak{.range = node_range(start)};
    case K::Continue:
      bump(K::Continue);
      return StmtContinue{.range = node_range(start)};
    case K::Pass:
      bump(K::Pass);
      return StmtPass{.range = node_range(start)};
    case K::Del:
      return parse_delete_statement();
    case K::Global:
      return parse_global_statement();
    case K::Nonlocal:
      return parse_nonlocal_statement();
    case K::Import:
      return parse_import_statement(start, /*is_lazy=*/false);
    case K::From:
      return parse_from_import_statement(start, /*is_lazy=*/false);
    case K::Raise:
      return parse_raise_statement(*this, start);
    case K::Return:
      return parse_return_statement(*this, start);
    case K::Lazy: {
      const PyTokenKind next = peek();
      if (next == K::Import || next == K::From) return parse_lazy_import(*this, start);
      // `lazy` is an ordinary name here: `lazy = 1` leaves the switch and is parsed as an
      // assignment.
      break;
    }
    case K::Type:
      if (is_type_alias_start(*this)) return parse_type_alias_statement(*this, start);
      break;
    default:
      break;
  }
  return parse_expression_statement(*this, start);
}

}  // namespace vesk
