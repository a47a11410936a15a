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
  enum class Family : uint8_t { Bool, Compare, Binary };
  Family family;
  uint8_t level;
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
      if (context.has(Ctx::IN_EXCLUDED)) return std::nullopt;
      return compare(CompareOperator::In);
    case K::Not:
      if (parser.peek() != K::In) return std::nullopt;
      return compare(CompareOperator::NotIn);
    case K::Is:
      return compare(parser.peek() == K::Not ? CompareOperator::IsNot : CompareOperator::Is);
    default:
      return std::nullopt;
  }
}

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

ExprResult PyParser::parse_conditional_expression(ExprParseContext context) {
  if (at(K::Lambda)) return ExprResult{parse_lambda_expression(), false};
  const TextSize start = node_start();
  ExprResult body = parse_chain(binding::kAny, context);
  if (!at(K::If)) return body;
  if (is_bare_yield(body)) add_error(PyParseErrorType::Tag::YieldNotAllowed, body.expr.range());
  bump(K::If);
  PyExpr test = parse_chain(binding::kAny, Ctx{}).expr;
  expect(K::Else);
  PyExpr orelse = descend([this] { return parse_conditional_expression(Ctx{}); }).expr;
  return ExprResult{ExprIf{.range = node_range(start),
                           .test = std::move(test),
                           .body = std::move(body.expr),
                           .orelse = std::move(orelse)},
                    false};
}

ExprResult PyParser::parse_expression_list(ExprParseContext context) {
  const TextSize start = node_start();
  ExprResult first = parse_conditional_expression(context);
  if (!at(K::Comma)) return first;
  bump(K::Comma);
  const size_t base = expression_stack_.size();
  expression_stack_.push_back(std::move(first.expr));
  parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::TupleElements, 1}, [this] { return at_expr(); },
      [this] { return at_ts(kUnparenthesizedTupleEnd); },
      [this, context] { expression_stack_.push_back(parse_conditional_expression(context).expr); });
  return ExprResult{ExprTuple{.range = node_range(start), .elts = take_expressions(base), .ctx = ExprContext::Load,
                              .parenthesized = false},
                    false};
}

ExprResult PyParser::parse_chain(uint8_t level, ExprParseContext context) {
  const TextSize start = node_start();
  ExprResult lhs = parse_operand(level, context);
  return parse_binary_chain(std::move(lhs), level, context, start);
}

ExprResult PyParser::parse_operand(uint8_t level, ExprParseContext context) {
  const PyTokenKind kind = current_token_kind();
  if (kGuardedOperandStart.contains(kind))
    return descend([this, level, context, kind] { return parse_primary(level, context, kind); });
  return parse_primary(level, context, kind);
}

ExprResult PyParser::parse_binary_chain(ExprResult lhs, uint8_t min_level, ExprParseContext context, TextSize start) {
  ParserProgress progress;
  while (true) {
    progress.check(*this);
    const std::optional<Operator> op = operator_at(*this, context);
    if (!op) break;
    // `**` binds to the right, every other operator to the left.
    const bool binds = op->level == binding::kPower ? min_level <= binding::kPower : op->level > min_level;
    if (!binds) break;
    if (is_bare_yield(lhs)) add_error(PyParseErrorType::Tag::YieldNotAllowed, lhs.expr.range());

    switch (op->family) {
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
        PyExpr right = op->binary_op == BinaryOperator::Pow
                           ? descend([this, context] { return parse_chain(binding::kPower, context); }).expr
                           : parse_chain(op->level, context).expr;
        lhs.expr = ExprBinOp{
            .range = node_range(start), .left = std::move(lhs.expr), .op = op->binary_op, .right = std::move(right)};
        break;
      }
    }
  }
  return lhs;
}

ExprResult PyParser::parse_primary(uint8_t level, ExprParseContext context, PyTokenKind kind) {
  const TextSize start = node_start();
  switch (kind) {
    case K::Plus:
    case K::Minus:
    case K::Tilde: {
      const UnaryOperator op =
          kind == K::Plus ? UnaryOperator::UAdd : kind == K::Minus ? UnaryOperator::USub : UnaryOperator::Invert;
      PyExpr expr = parse_unary_expression(op, context);
      if (level > binding::kPower) {
        std::string message = "Unary '";
        message += display_text(op);
        message += "' expression cannot be used here";
        add_error(std::move(message), expr.range());
      }
      return ExprResult{std::move(expr), false};
    }
    case K::Not: {
      PyExpr expr = parse_unary_expression(UnaryOperator::Not, context);
      if (level > binding::kNot) add_error("Boolean 'not' expression cannot be used here", expr.range());
      return ExprResult{std::move(expr), false};
    }
    case K::Await: {
      bump(K::Await);
      PyExpr value = parse_chain(binding::kAwait, Ctx{}).expr;
      PyExpr expr = ExprAwait{.range = node_range(start), .value = std::move(value)};
      if (level > binding::kPower) add_error("Await expression cannot be used here", expr.range());
      return ExprResult{std::move(expr), false};
    }
    case K::Yield: {
      bump(K::Yield);
      PyExpr expr = ExprNoneLiteral{};
      if (eat(K::From)) {
        PyExpr value = parse_expression_list(Ctx{}).expr;
        const ExprTuple* tuple = value.get_if<ExprTuple>();
        if (tuple != nullptr && !tuple->parenthesized)
          add_error(PyParseErrorType::Tag::UnparenthesizedTupleExpression, tuple->range);
        expr = ExprYieldFrom{.range = node_range(start), .value = std::move(value)};
      } else if (at_expr()) {
        PyExpr value = parse_expression_list(Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED}).expr;
        check_starred_tuple_elements(value, UnsupportedSyntaxErrorKind{5, 1});
        expr = ExprYield{.range = node_range(start), .value = std::move(value)};
      } else {
        expr = ExprYield{.range = node_range(start), .value = std::nullopt};
      }
      if (level != binding::kAny || !context.has(Ctx::YIELD_ALLOWED))
        add_error(PyParseErrorType::Tag::YieldNotAllowed, expr.range());
      return ExprResult{std::move(expr), false};
    }
    case K::Star: {
      bump(K::Star);
      PyExpr value = context.has(Ctx::STARRED_RESTRICTED)
                         ? parse_restricted_operand().expr
                         : parse_conditional_expression(
                               context.masked(Ctx::IN_EXCLUDED | Ctx::YIELD_ALLOWED | Ctx::FOR_EXCLUDED))
                               .expr;
      PyExpr expr = ExprStarred{.range = node_range(start), .value = std::move(value), .ctx = ExprContext::Load};
      if (level != binding::kAny || !context.has(Ctx::STARRED_ALLOWED))
        add_error(PyParseErrorType::Tag::StarredNotAllowed, expr.range());
      return ExprResult{std::move(expr), false};
    }
    case K::Lambda: {
      PyExpr expr = parse_lambda_expression();
      add_error(PyParseErrorType::Tag::LambdaNotAllowed, expr.range());
      return ExprResult{std::move(expr), false};
    }
    default:
      return parse_postfix(parse_atom(context), start, context);
  }
}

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
  if (!at(K::Colon)) parameters = parse_parameters(FunctionKind::Lambda);
  expect(K::Colon);
  PyExpr body = descend([this] { return parse_conditional_expression(Ctx{}); }).expr;
  return ExprLambda{.range = node_range(start), .parameters = std::move(parameters), .body = std::move(body)};
}

}  // namespace vesk
