// Expressions: precedence climbing over the boolean, comparison and binary
// operators, the prefix forms, conditional expressions, lambdas and
// unparenthesized tuples.
#include <string>

#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;

// An operator recognised at the current token.
struct Operator {
  // The family decides which node parse_binary_chain builds: Bool flattens a run of one operator
  // into a single node, Compare gathers a whole comparison chain, and Binary makes a two-operand
  // node for each operator.
  enum class Family : uint8_t { Bool, Compare, Binary };
  Family family;
  // Binding strength: a higher level binds tighter. parse_binary_chain compares it with the
  // minimum level of the chain it is in.
  uint8_t level;
  // Only the operator field that matches `family` carries meaning; the other two hold defaults and
  // must not be read.
  BoolOperator bool_op = BoolOperator::And;
  CompareOperator compare_op = CompareOperator::Eq;
  BinaryOperator binary_op = BinaryOperator::Add;
};

constexpr Operator binary(uint8_t level, BinaryOperator op) {
  return Operator{Operator::Family::Binary, level, BoolOperator::And, CompareOperator::Eq, op};
}
constexpr Operator compare(CompareOperator op) {
  return Operator{Operator::Family::Compare, binding::kCompare, BoolOperator::And, op, BinaryOperator::Add};
}

// The comparison operator at the current token, if any. `not` counts only
// before `in`, and `in` not at all under IN_EXCLUDED.
std::optional<Operator> comparison_at(PyParser& parser, Ctx context) {
  switch (parser.current_token_kind()) {
    case K::EqEqual: return compare(CompareOperator::Eq);
    case K::NotEqual: return compare(CompareOperator::NotEq);
    case K::Less: return compare(CompareOperator::Lt);
    case K::LessEqual: return compare(CompareOperator::LtE);
    case K::Greater: return compare(CompareOperator::Gt);
    case K::GreaterEqual: return compare(CompareOperator::GtE);
    case K::In:
      // Under IN_EXCLUDED the chain ends before `in`, which stays in the input for the caller to
      // consume.
      if (context.has(Ctx::IN_EXCLUDED)) return std::nullopt;
      return compare(CompareOperator::In);
    case K::Not:
      // The peek happens before anything is consumed, so a `not` that is not followed by `in` ends
      // the chain and remains the current token.
      if (parser.peek() != K::In) return std::nullopt;
      return compare(CompareOperator::NotIn);
    case K::Is:
      // One token of lookahead makes `a is not b` a single IsNot with operand `b`, rather than
      // `is` applied to `not b`.
      return compare(parser.peek() == K::Not ? CompareOperator::IsNot : CompareOperator::Is);
    default:
      return std::nullopt;
  }
}

// Only recognises the operator and consumes nothing, so the caller can still decide that it binds
// too loosely and leave it for an outer chain.
std::optional<Operator> operator_at(PyParser& parser, Ctx context) {
  using namespace binding;
  switch (parser.current_token_kind()) {
    case K::Or: return Operator{Operator::Family::Bool, kOr, BoolOperator::Or};
    case K::And: return Operator{Operator::Family::Bool, kAnd, BoolOperator::And};
    case K::Vbar: return binary(kBitOr, BinaryOperator::BitOr);
    case K::CircumFlex: return binary(kBitXor, BinaryOperator::BitXor);
    case K::Amper: return binary(kBitAnd, BinaryOperator::BitAnd);
    case K::LeftShift: return binary(kShift, BinaryOperator::LShift);
    case K::RightShift: return binary(kShift, BinaryOperator::RShift);
    case K::Plus: return binary(kAdditive, BinaryOperator::Add);
    case K::Minus: return binary(kAdditive, BinaryOperator::Sub);
    case K::Star: return binary(kMultiplicative, BinaryOperator::Mult);
    case K::Slash: return binary(kMultiplicative, BinaryOperator::Div);
    case K::DoubleSlash: return binary(kMultiplicative, BinaryOperator::FloorDiv);
    case K::Percent: return binary(kMultiplicative, BinaryOperator::Mod);
    case K::At: return binary(kMultiplicative, BinaryOperator::MatMult);
    case K::DoubleStar: return binary(kPower, BinaryOperator::Pow);
    default: return comparison_at(parser, context);
  }
}

// Consumes the one or two tokens of a comparison operator.
void bump_comparison(PyParser& parser, CompareOperator op) {
  // Both tokens are known to be there, because comparison_at yields IsNot and NotIn only after
  // peeking at the second one. Call this while the operator is still the current token.
  if (op == CompareOperator::IsNot) {
    parser.bump(K::Is);
    parser.bump(K::Not);
  } else if (op == CompareOperator::NotIn) {
    parser.bump(K::Not);
    parser.bump(K::In);
  } else {
    parser.bump_any();
  }
}

// Whether `result` is a `yield` or `yield from` written without parentheses.
// Such an expression must stand alone: it cannot become the operand of an
// operator or the body of a conditional expression.
bool is_bare_yield(const ExprResult& result) {
  return !result.in_parentheses && (result.expr.is<ExprYield>() || result.expr.is<ExprYieldFrom>());
}

// The tokens that can begin a boolean, comparison or binary operator.
constexpr TokenSet kOperatorStart = {K::Or,         K::And,         K::Vbar,    K::CircumFlex, K::Amper,
                                     K::LeftShift,  K::RightShift,  K::Plus,    K::Minus,      K::Star,
                                     K::Slash,      K::DoubleSlash, K::Percent, K::At,         K::DoubleStar,
                                     K::EqEqual,    K::NotEqual,    K::Less,    K::LessEqual,  K::Greater,
                                     K::GreaterEqual, K::In,        K::Not,     K::Is};

// The tokens that begin a call, a subscript or an attribute access.
constexpr TokenSet kPostfixStart = {K::Lpar, K::Lsqb, K::Dot};

// The prefix forms whose operands nest without bound run under the depth
// guard.
constexpr TokenSet kGuardedOperandStart = {K::FStringStart, K::TStringStart, K::Lpar,  K::Lsqb,   K::Lbrace,
                                           K::Plus,         K::Minus,        K::Tilde, K::Star,   K::Await,
                                           K::Lambda,       K::Not,          K::Yield};

// What ends an unparenthesized tuple besides end of file.
constexpr TokenSet kUnparenthesizedTupleEnd = {K::Newline, K::Dedent, K::Exclamation, K::Rpar,  K::Rsqb, K::Colon,
                                               K::Semi,    K::Equal,  K::Rbrace,      K::As,    K::Async, K::Else,
                                               K::For,     K::From,   K::If,          K::In};

}  // namespace

// The recursive descent passes through parse_conditional_expression,
// parse_chain, parse_operand and parse_primary at every level of nesting in
// the source, so these keep their frames small: each returns one named
// result (built in the caller's slot) and leaves the rarer forms to helpers
// that are not inlined into them.

ExprResult PyParser::parse_conditional_expression(ExprParseContext context) {
  // Taken before the body is parsed, so that the range of `(a) if b else c` begins at the
  // parenthesis and not at `a`.
  const TextSize start = node_start();
  const bool is_lambda = at(K::Lambda);
  // A lambda in this position is legal and is taken here. One that reaches parse_primary instead
  // is the operand of something and gets reported by parse_lambda_operand.
  ExprResult result = is_lambda ? ExprResult{parse_lambda_expression(), false} : parse_chain(binding::kAny, context);
  // A lambda needs no check for `if`: its body is itself a conditional expression, so `lambda: a
  // if b else c` has already absorbed it.
  if (!is_lambda && at(K::If)) parse_conditional_rest(result, start);
  return result;
}

// Turns the parsed body into an ExprIf in place, with `if` as the current token. `start` is the
// start of the body, including any parenthesis around it.
void PyParser::parse_conditional_rest(ExprResult& body, TextSize start) {
  if (is_bare_yield(body)) add_error(PyParseErrorType::Tag::YieldNotAllowed, body.expr.range());
  bump(K::If);
  // The test is a plain chain, so it cannot hold an unparenthesized conditional of its own. The
  // blank context makes `in` an operator again even where the body had it excluded.
  PyExpr test = parse_chain(binding::kAny, Ctx{}).expr;
  expect(K::Else);
  // Recursing here groups to the right: `a if b else c if d else e` becomes `a if b else (c if d
  // else e)`. Each further `else` nests one level deeper, hence the guarded version.
  PyExpr orelse = parse_guarded_conditional_expression();
  body.expr = ExprIf{
      .range = node_range(start), .test = std::move(test), .body = std::move(body.expr), .orelse = std::move(orelse)};
  // Parentheses around the body alone, as in `(a) if b else c`, do not enclose the whole
  // expression, so the flag must be cleared.
  body.in_parentheses = false;
}

// Counts one nesting level for recursion that does not pass through a guarded operand. At the
// limit it reports the nesting and returns a placeholder, so callers still have a node to store.
PyExpr PyParser::parse_guarded_conditional_expression() {
  if (!can_descend()) {
    too_deeply_nested();
    return placeholder_name();
  }
  DepthGuard guard(*this);
  return parse_conditional_expression(Ctx{}).expr;
}

// Yields a tuple only if a comma follows the first expression; otherwise the single expression
// comes back unchanged, with its parentheses flag intact.
ExprResult PyParser::parse_expression_list(ExprParseContext context) {
  const TextSize start = node_start();
  ExprResult result = parse_conditional_expression(context);
  if (at(K::Comma)) parse_tuple_rest(result, context, start);
  return result;
}

// Elements are collected on the shared `expression_stack_`. `base` marks where this tuple begins,
// so nested expressions can use the same stack above it as long as each removes what it pushed.
// The comma is consumed before the list starts, so `a,` gives a tuple of one element.
void PyParser::parse_tuple_rest(ExprResult& first, ExprParseContext context, TextSize start) {
  bump(K::Comma);
  const size_t base = expression_stack_.size();
  expression_stack_.push_back(std::move(first.expr));
  parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::TupleElements, 1}, [this] { return at_expr(); },
      [this] { return at_ts(kUnparenthesizedTupleEnd); },
      [this, context] { expression_stack_.push_back(parse_conditional_expression(context).expr); });
  // The tuple replaces the first expression, which was moved to the stack above and returns as the
  // first of `elts`.
  first.expr = ExprTuple{
      .range = node_range(start), .elts = take_expressions(base), .ctx = ExprContext::Load, .parenthesized = false};
  first.in_parentheses = false;
}

// Parses an operand and then the operators that bind tighter than `level`; `**` is also accepted
// at its own level. Anything looser is left as the current token for the caller's chain.
ExprResult PyParser::parse_chain(uint8_t level, ExprParseContext context) {
  const TextSize start = node_start();
  ExprResult result = parse_operand(level, context);
  // Most operands are followed by no operator at all.
  if (kOperatorStart.contains(current_token_kind())) parse_binary_chain(result, level, context, start);
  return result;
}

// Names, numbers and other unguarded atoms skip the depth count. For the remaining forms the guard
// lives until parse_primary returns, so everything nested inside them is counted as deeper.
ExprResult PyParser::parse_operand(uint8_t level, ExprParseContext context) {
  const PyTokenKind kind = current_token_kind();
  // Every prefix form starts with a guarded token, so anything else is an
  // atom with its postfix forms.
  if (!kGuardedOperandStart.contains(kind)) return parse_atom_and_postfix(context);
  if (!can_descend()) {
    too_deeply_nested();
    return ExprResult{placeholder_name(), false};
  }
  DepthGuard guard(*this);
  return parse_primary(level, context, kind);
}

// `lhs` is the operand parsed so far and is rebuilt around each operator, with `start` fixed at
// its beginning. In `a - b - c` the right side is parsed at kAdditive and stops at the second `-`,
// giving `(a - b) - c`. In `a ** b ** c` the right side is parsed at kPower, where `**` still
// binds, giving `a ** (b ** c)`.
void PyParser::parse_binary_chain(ExprResult& lhs, uint8_t min_level, ExprParseContext context, TextSize start) {
  ParserProgress progress;
  while (true) {
    progress.check(*this);
    const std::optional<Operator> op = operator_at(*this, context);
    if (!op) break;
    // `**` binds to the right, every other operator to the left.
    const bool binds = op->level == binding::kPower ? min_level <= binding::kPower : op->level > min_level;
    // The operator has not been consumed, so the enclosing chain sees it next.
    if (!binds) break;
    // Checked only once an operator is known to bind, since a `yield` standing alone is legal. A
    // yield on the right side is reported by parse_yield_operand through its level.
    if (is_bare_yield(lhs)) add_error(PyParseErrorType::Tag::YieldNotAllowed, lhs.expr.range());

    switch (op->family) {
      // `a and b and c` becomes one node with three values. Each operand is parsed at the
      // operator's own level and therefore stops at the next `and`, which `eat` then takes. In `a
      // or b and c` the tighter `and` is absorbed into the second operand of `or`.
      case Operator::Family::Bool: {
        const PyTokenKind token = current_token_kind();
        bump(token);
        const size_t base = expression_stack_.size();
        expression_stack_.push_back(std::move(lhs.expr));
        ParserProgress operands;
        while (true) {
          operands.check(*this);
          expression_stack_.push_back(parse_chain(op->level, context).expr);
          if (!eat(token)) break;
        }
        lhs.expr = ExprBoolOp{.range = node_range(start), .op = op->bool_op, .values = take_expressions(base)};
        break;
      }
      // `a < b <= c` becomes one node with left `a`, ops Lt and LtE, and comparators `b` and `c`.
      // Operands are parsed at kCompare, so a following comparison is not absorbed but returns to
      // this loop. Each operator is pushed along with one comparator, which keeps the two lists
      // equally long.
      case Operator::Family::Compare: {
        ThinList<CompareOperator> ops;
        ops.push_back(CompareOperator(op->compare_op));
        bump_comparison(*this, op->compare_op);
        const size_t base = expression_stack_.size();
        ParserProgress operands;
        while (true) {
          operands.check(*this);
          expression_stack_.push_back(parse_chain(binding::kCompare, context).expr);
          const std::optional<Operator> next = comparison_at(*this, context);
          if (!next) break;
          bump_comparison(*this, next->compare_op);
          ops.push_back(CompareOperator(next->compare_op));
        }
        lhs.expr = ExprCompare{.range = node_range(start),
                               .left = std::move(lhs.expr),
                               .ops = std::move(ops),
                               .comparators = take_expressions(base)};
        break;
      }
      case Operator::Family::Binary: {
        bump_any();
        // Left-binding operators repeat in the loop, but each `**` recurses for its right side, so
        // only that path needs the depth guard.
        PyExpr right = op->level == binding::kPower ? parse_power_operand(context) : parse_chain(op->level, context).expr;
        lhs.expr = ExprBinOp{
            .range = node_range(start), .left = std::move(lhs.expr), .op = op->binary_op, .right = std::move(right)};
        break;
      }
    }
  }
}

// `kind` must still be the current token. `level` does not choose the form; the helpers use it to
// report a prefix form that is not allowed as an operand there.
ExprResult PyParser::parse_primary(uint8_t level, ExprParseContext context, PyTokenKind kind) {
  switch (kind) {
    case K::Plus:
    case K::Minus:
    case K::Tilde:
    case K::Not:
      return ExprResult{parse_prefix_operation(level, context, kind), false};
    case K::Await:
      return ExprResult{parse_await_operand(level), false};
    case K::Yield:
      return ExprResult{parse_yield_operand(level, context), false};
    case K::Star:
      return ExprResult{parse_starred_operand(level, context), false};
    case K::Lambda:
      return ExprResult{parse_lambda_operand(), false};
    // Guarded atoms arrive here: brackets, parentheses, braces and interpolated strings.
    default:
      return parse_atom_and_postfix(context);
  }
}

// `start` precedes the atom, so the range of `(a).b` includes the opening parenthesis.
ExprResult PyParser::parse_atom_and_postfix(ExprParseContext context) {
  const TextSize start = node_start();
  ExprResult result = parse_atom(context);
  if (kPostfixStart.contains(current_token_kind())) parse_postfix(result, start, context);
  return result;
}

[[gnu::noinline]] PyExpr PyParser::parse_prefix_operation(uint8_t level, ExprParseContext context,
                                                          PyTokenKind kind) {
  if (kind == K::Not) {
    PyExpr expr = parse_unary_expression(UnaryOperator::Not, context);
    // `not` binds looser than a comparison, so `a == not b` is an error while `a and not b` is
    // fine. The node is returned either way, keeping the tree complete.
    if (level > binding::kNot) add_error("Boolean 'not' expression cannot be used here", expr.range());
    return expr;
  }
  const UnaryOperator op =
      kind == K::Plus ? UnaryOperator::UAdd : kind == K::Minus ? UnaryOperator::USub : UnaryOperator::Invert;
  PyExpr expr = parse_unary_expression(op, context);
  // kPower itself is accepted because the right side of `**` is parsed at that level, which makes
  // `2 ** -1` valid.
  if (level > binding::kPower) {
    std::string message = "Unary '";
    message += display_text(op);
    message += "' expression cannot be used here";
    add_error(std::move(message), expr.range());
  }
  return expr;
}

[[gnu::noinline]] PyExpr PyParser::parse_await_operand(uint8_t level) {
  const TextSize start = node_start();
  bump(K::Await);
  // The operand starts from a blank context, so flags such as IN_EXCLUDED or YIELD_ALLOWED do not
  // carry into it.
  PyExpr value = parse_chain(binding::kAwait, Ctx{}).expr;
  PyExpr expr = ExprAwait{.range = node_range(start), .value = std::move(value)};
  if (level > binding::kPower) add_error("Await expression cannot be used here", expr.range());
  return expr;
}

[[gnu::noinline]] PyExpr PyParser::parse_yield_operand(uint8_t level, ExprParseContext context) {
  const TextSize start = node_start();
  bump(K::Yield);
  OptBox<PyExpr> value;
  const bool from = eat(K::From);
  if (from) {
    value = parse_expression_list(Ctx{}).expr;
    // `yield from a, b` is reported, while `yield from (a, b)` passes because its tuple is marked
    // as parenthesized.
    const ExprTuple* tuple = value->get_if<ExprTuple>();
    if (tuple != nullptr && !tuple->parenthesized)
      add_error(PyParseErrorType::Tag::UnparenthesizedTupleExpression, tuple->range);
  } else if (at_expr()) {
    // The value is optional: a `yield` with no expression after it leaves the box empty. Starred
    // elements are accepted here, as in `yield *a, b`.
    value = parse_expression_list(Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED}).expr;
    check_starred_tuple_elements(*value, UnsupportedSyntaxErrorKind{5, 1});
  }
  const TextRange range = node_range(start);
  // Any level but kAny means the yield is an operand, as in `1 + yield x`. The check follows the
  // value so that the reported range covers the whole expression.
  if (level != binding::kAny || !context.has(Ctx::YIELD_ALLOWED))
    add_error(PyParseErrorType::Tag::YieldNotAllowed, range);
  // The `from` branch above has filled the box, so there is a value to take out.
  if (from) return ExprYieldFrom{.range = range, .value = std::move(value).into_inner()};
  return ExprYield{.range = range, .value = std::move(value)};
}

[[gnu::noinline]] PyExpr PyParser::parse_starred_operand(uint8_t level, ExprParseContext context) {
  const TextSize start = node_start();
  bump(K::Star);
  // The unrestricted form passes on just three flags. STARRED_ALLOWED is dropped, so in `* *a` the
  // inner star is reported.
  PyExpr value =
      context.has(Ctx::STARRED_RESTRICTED)
          ? parse_restricted_operand().expr
          : parse_conditional_expression(context.masked(Ctx::IN_EXCLUDED | Ctx::YIELD_ALLOWED | Ctx::FOR_EXCLUDED))
                .expr;
  PyExpr expr = ExprStarred{.range = node_range(start), .value = std::move(value), .ctx = ExprContext::Load};
  // A star is legal only as a whole element: `1 + *a` fails on the level even where the context
  // allows stars.
  if (level != binding::kAny || !context.has(Ctx::STARRED_ALLOWED))
    add_error(PyParseErrorType::Tag::StarredNotAllowed, expr.range());
  return expr;
}

// Reached for a lambda used as an operand, as in `1 + lambda: 0`. It is parsed in full before the
// error, so parsing resumes after its body.
[[gnu::noinline]] PyExpr PyParser::parse_lambda_operand() {
  PyExpr expr = parse_lambda_expression();
  add_error(PyParseErrorType::Tag::LambdaNotAllowed, expr.range());
  return expr;
}

// Each `**` in `a ** b ** c` nests inside the right side of the one before, so a long run would
// otherwise recurse without limit even when its operands are plain names.
PyExpr PyParser::parse_power_operand(ExprParseContext context) {
  if (!can_descend()) {
    too_deeply_nested();
    return placeholder_name();
  }
  DepthGuard guard(*this);
  return parse_chain(binding::kPower, context).expr;
}

// The operator token must be current; `op` was derived from it. Parsing the operand of `not` at
// kNot lets it take in a comparison, so `not a == b` negates the whole of `a == b`. Repeated signs
// such as `- -a` recurse through parse_operand, which counts the depth.
PyExpr PyParser::parse_unary_expression(UnaryOperator op, ExprParseContext context) {
  const TextSize start = node_start();
  bump_any();
  PyExpr operand = parse_chain(op == UnaryOperator::Not ? binding::kNot : binding::kUnary, context).expr;
  return ExprUnaryOp{.range = node_range(start), .op = op, .operand = std::move(operand)};
}

PyExpr PyParser::parse_lambda_expression() {
  const TextSize start = node_start();
  bump(K::Lambda);
  OptBox<Parameters> parameters;
  // The box stays empty for `lambda: 0`, so having no parameter list differs from having one.
  if (!at(K::Colon)) parameters = parse_parameters(FunctionKind::Lambda);
  expect(K::Colon);
  // The body begins with a blank context, so an unparenthesized `yield` in it is reported.
  PyExpr body = parse_guarded_conditional_expression();
  return ExprLambda{.range = node_range(start), .parameters = std::move(parameters), .body = std::move(body)};
}

}  // namespace vesk
