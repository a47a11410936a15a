// Atoms: names, constants, number and string literals, IPython escapes, and
// the bracketed forms `( )`, `[ ]` and `{ }` with their comprehensions.
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using Tag = RecoveryContextKind::Tag;

// The context of the first element after `(`, `[` and `{`, and of the
// elements after it.
constexpr Ctx kFirstInParentheses{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED | Ctx::YIELD_ALLOWED |
                                  Ctx::FOR_EXCLUDED};
// Leaves out YIELD_ALLOWED, unlike the context for `(`: Python accepts `(yield x)` but neither
// `[yield x]` nor `{yield x}`.
constexpr Ctx kFirstInDisplay{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED | Ctx::FOR_EXCLUDED};
constexpr Ctx kLaterElement{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED};

// The kind alone is not enough, because grouping parentheses leave no trace in the node. `x := 1`
// and `(x := 1)` are both Named, and only in_parentheses tells them apart.
bool unparenthesized(const ExprResult& result, ExprKind kind) {
  return !result.in_parentheses && result.expr.kind() == kind;
}

// A `yield` admitted as the first element inside `(` must be all there is
// between the parentheses: not a tuple element, not a generator's element.
void refuse_bare_yield(PyParser& parser, const ExprResult& first) {
  // `((yield), 1)` passes, since the inner parentheses set the flag. A refused yield is only
  // reported: the caller carries on and keeps it as the element.
  if (unparenthesized(first, ExprKind::Yield) || unparenthesized(first, ExprKind::YieldFrom))
    parser.add_error(PyParseErrorType::Tag::YieldNotAllowed, first.expr.range());
}

}  // namespace

// Dispatches on the current token. The result has in_parentheses false unless it comes from the
// `(` case, the one form that can group another expression.
ExprResult PyParser::parse_atom(ExprParseContext context) {
  const TextSize start = node_start();
  const PyTokenKind kind = current_token_kind();
  switch (kind) {
    case K::Name: {
      // The common case of `parse_name_atom`: a name token is never empty.
      const TextRange range = current_token_range();
      // take_name() consumes the token, so the range has to be read before it.
      return ExprResult{ExprName{.range = range, .id = take_name(), .ctx = ExprContext::Load}, false};
    }
    case K::String:
    case K::FStringStart:
    case K::TStringStart:
      return ExprResult{parse_strings(), false};
    case K::Int: {
      // Parsed into a local first because braced initializers run from left to right: written
      // inline, node_range(start) would be evaluated before the literal was consumed and end too
      // early. The float and complex cases follow the same order.
      Int value = parse_int_literal();
      return ExprResult{ExprNumberLiteral{.range = node_range(start), .value = std::move(value)}, false};
    }
    case K::Float: {
      const double value = parse_float_literal();
      return ExprResult{ExprNumberLiteral{.range = node_range(start), .value = value}, false};
    }
    case K::Complex: {
      const double imag = parse_complex_literal();
      // A complex literal is just an imaginary part, so `2j` becomes Complex{0.0, 2.0}. In `1+2j`
      // the real part belongs to an addition around this atom.
      return ExprResult{ExprNumberLiteral{.range = node_range(start), .value = Complex{0.0, imag}}, false};
    }
    case K::None:
      bump(K::None);
      return ExprResult{ExprNoneLiteral{.range = node_range(start)}, false};
    case K::True:
    case K::False:
      bump(kind);
      return ExprResult{ExprBooleanLiteral{.range = node_range(start), .value = kind == K::True}, false};
    case K::Ellipsis:
      bump(K::Ellipsis);
      return ExprResult{ExprEllipsisLiteral{.range = node_range(start)}, false};
    case K::IpyEscapeCommand:
      return ExprResult{parse_ipython_escape_expression(), false};
    case K::Lpar:
      return parse_parenthesized_atom();
    case K::Lsqb:
      return ExprResult{parse_list_atom(), false};
    case K::Lbrace:
      return ExprResult{parse_brace_atom(), false};
    default:
      break;
  }
  // Plain names have returned from the switch, so what arrives here is a keyword or a soft
  // keyword. parse_name_atom marks the node Invalid when no usable name results.
  if (kind == K::Name || is_keyword(kind) || is_soft_keyword(kind))
    return ExprResult{parse_name_atom(context), false};
  // Reports without consuming the token. A caller that loops over elements must make its own
  // progress, or it would meet the same token again.
  add_error(PyParseErrorType::Tag::ExpectedExpression, current_token_range());
  return ExprResult{placeholder_name(), false};
}

PyExpr PyParser::parse_ipython_escape_expression() {
  const TextSize start = node_start();
  IpyEscapeCommand command = take_ipy_escape_command(/*statement_form=*/false);
  // Only these two kinds can stand as a value, as in `x = !ls`. Another kind means that the
  // parser's own contract is broken, hence a stop and not a syntax error.
  if (command.kind != IpyEscapeKind::Shell && command.kind != IpyEscapeKind::Magic)
    stop("internal error: entered unreachable code: IPython escape command expression is only allowed for % and !");
  // The command is reported but still becomes a node, so the tree keeps its text.
  if (mode() != Mode::Ipython) add_error(PyParseErrorType::Tag::IpythonEscapeCommandNotAllowed, node_range(start));
  return ExprIpyEscapeCommand{.range = node_range(start), .kind = command.kind, .value = std::move(command.value)};
}

PyExpr PyParser::parse_name_atom(ExprParseContext context) {
  Identifier identifier = parse_identifier(context);
  // Has to be worked out before the id is moved into the node below; after the move, the test for
  // an empty name would mean nothing.
  const ExprContext ctx = identifier.id.empty() ? ExprContext::Invalid : ExprContext::Load;
  return ExprName{.range = identifier.range, .id = std::move(identifier.id), .ctx = ctx};
}

ExprResult PyParser::parse_parenthesized_atom() {
  const TextSize start = node_start();
  bump(K::Lpar);
  // A line break inside brackets normally forms no Newline token, so meeting one right after `(`,
  // or the end of the file, means the bracket was left open. Parsing goes on after the report.
  if (at(K::Newline) || at(K::EndOfFile)) add_error("Missing closing parenthesis `)`", current_token_range());
  const bool empty = at(K::Rpar);
  // For `()` the placeholder is mere filler, which finish_parenthesized_atom replaces with an
  // empty tuple.
  ExprResult result =
      empty ? ExprResult{placeholder_name(), false} : parse_named_expression_or_higher(kFirstInParentheses);
  finish_parenthesized_atom(result, empty, start);
  return result;
}

// The token after the first element decides the form: `for` or `async` makes a generator, a comma
// makes a tuple, and the rest is grouping. The result is written back through `first`. Being out
// of line keeps these locals off the stack while nested expressions are parsed.
[[gnu::noinline]] void PyParser::finish_parenthesized_atom(ExprResult& first, bool empty, TextSize start) {
  if (empty) {
    bump(K::Rpar);
    first = ExprResult{ExprTuple{.range = node_range(start), .ctx = ExprContext::Load, .parenthesized = true}, false};
    return;
  }

  if (at(K::For) || at(K::Async)) {
    refuse_bare_yield(*this, first);
    if (unparenthesized(first, ExprKind::Starred))
      add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{16, 2}, first.expr.range());
    // No closing bracket is expected here: with parenthesized true the callee takes it. A
    // generator that is a bare call argument passes false and leaves the `)` to parse_arguments.
    first = ExprResult{parse_generator_expression(std::move(first.expr), start, /*parenthesized=*/true), false};
    return;
  }

  if (at(K::Comma)) {
    refuse_bare_yield(*this, first);
    bump(K::Comma);
    // Nested forms share this stack, and base marks where this tuple begins. In `(1, (2, 3))`,
    // starting from an empty stack, the outer base is 0 and the inner one 1. The inner tuple takes
    // 2 and 3 off before the outer one pushes it, so the outer takes two elements.
    const size_t base = expression_stack_.size();
    expression_stack_.push_back(std::move(first.expr));
    parse_comma_separated_list(
        RecoveryContextKind{Tag::TupleElements, 0}, [this] { return at_expr(); }, [this] { return at(K::Rpar); },
        [this] { expression_stack_.push_back(parse_named_expression_or_higher(kLaterElement).expr); });
    expect(K::Rpar);
    first = ExprResult{ExprTuple{.range = node_range(start),
                                 .elts = take_expressions(base),
                                 .ctx = ExprContext::Load,
                                 .parenthesized = true},
                       false};
    return;
  }

  // A star needs a tuple around it: `(*a,)` has returned above through the comma branch, while
  // `(*a)` arrives here.
  if (first.expr.is<ExprStarred>()) add_error(PyParseErrorType::Tag::StarredNotAllowed, first.expr.range());
  expect(K::Rpar);
  // The node keeps its own range, without the parentheses, and this flag alone records them.
  // finish_call_argument needs it to tell `f((a)=1)` from `f(a=1)`.
  first.in_parentheses = true;
}

PyExpr PyParser::parse_list_atom() {
  const TextSize start = node_start();
  bump(K::Lsqb);
  if (at(K::Newline) || at(K::EndOfFile)) add_error("Missing closing bracket `]`", current_token_range());
  if (eat(K::Rsqb)) return ExprList{.range = node_range(start), .ctx = ExprContext::Load};

  ExprResult first = parse_named_expression_or_higher(kFirstInDisplay);
  return finish_list_atom(first, start);
}

[[gnu::noinline]] PyExpr PyParser::finish_list_atom(ExprResult& first, TextSize start) {
  if (at(K::For) || at(K::Async)) {
    if (unparenthesized(first, ExprKind::Starred))
      add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{16, 0}, first.expr.range());
    ThinList<Comprehension> generators = parse_comprehension_clauses();
    expect(K::Rsqb);
    return ExprListComp{.range = node_range(start), .elt = std::move(first.expr), .generators = std::move(generators)};
  }

  // The first element is parsed outside the list loop, so its comma is handled here. For `[1 2]`
  // this reports a missing comma at `2`, and the loop then still reads `2` as the second element.
  if (!at_ts(token_sets::kSequenceEnd) && !eat(K::Comma))
    add_error(PyParseErrorType::expected_token(K::Comma, current_token_kind()), current_token_range());
  const size_t base = expression_stack_.size();
  expression_stack_.push_back(std::move(first.expr));
  parse_comma_separated_list(
      RecoveryContextKind{Tag::ListElements}, [this] { return at_expr(); }, [this] { return at(K::Rsqb); },
      [this] { expression_stack_.push_back(parse_named_expression_or_higher(kLaterElement).expr); });
  expect(K::Rsqb);
  return ExprList{.range = node_range(start), .elts = take_expressions(base), .ctx = ExprContext::Load};
}

PyExpr PyParser::parse_brace_atom() {
  const TextSize start = node_start();
  bump(K::Lbrace);
  if (at(K::Newline) || at(K::EndOfFile)) add_error("Missing closing brace `}`", current_token_range());
  // `{}` is an empty dict; Python has no display form for an empty set.
  if (eat(K::Rbrace)) return ExprDict{.range = node_range(start)};

  if (at(K::DoubleStar)) return parse_brace_unpacking(start);
  ExprResult first = parse_named_expression_or_higher(kFirstInDisplay);
  return finish_brace_atom(first, start);
}

// A brace display whose first item is `**mapping`.
[[gnu::noinline]] PyExpr PyParser::parse_brace_unpacking(TextSize start) {
  const TextSize unpack_start = node_start();
  bump(K::DoubleStar);
  // Python limits the operand of `**` in a dict display to a narrower grammar than a value, so
  // this is not parse_conditional_expression.
  PyExpr mapping = parse_restricted_operand().expr;
  if (at(K::Colon)) {
    // `{**a: b}`: reported, then kept as the item a: b.
    add_error(PyParseErrorType::Tag::StarredNotAllowed, node_range(unpack_start));
    bump(K::Colon);
    PyExpr value = parse_conditional_expression(Ctx{}).expr;
    if (at(K::For) || at(K::Async)) return parse_dictionary_comprehension(std::move(mapping), std::move(value), start);
    return parse_dictionary_expression(std::move(mapping), std::move(value), start);
  }
  if (at(K::For) || at(K::Async)) {
    add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{16, 3}, node_range(unpack_start));
    // A missing key stands for `**`: the mapping travels as the value. The plain dict below uses
    // the same convention.
    return parse_dictionary_comprehension(std::nullopt, std::move(mapping), start);
  }
  return parse_dictionary_expression(std::nullopt, std::move(mapping), start);
}

// The colon is tested first because it alone turns the display into a dict. `{a: b for a in c}`
// therefore meets its `for` inside that branch, after the value, and never reaches the set
// comprehension below.
[[gnu::noinline]] PyExpr PyParser::finish_brace_atom(ExprResult& first, TextSize start) {
  if (at(K::Colon)) {
    // `{x := 1: 2}` and `{*a: 1}` are reported, then parsed on with the expression as the key, so
    // the value and later items still get into the tree.
    if (unparenthesized(first, ExprKind::Named))
      add_error(PyParseErrorType::Tag::UnparenthesizedNamedExpression, first.expr.range());
    else if (unparenthesized(first, ExprKind::Starred))
      add_error(PyParseErrorType::Tag::StarredNotAllowed, first.expr.range());
    bump(K::Colon);
    PyExpr value = ExprNoneLiteral{};
    if (at(K::DoubleStar)) {
      const TextSize unpack_start = node_start();
      bump(K::DoubleStar);
      value = parse_restricted_operand().expr;
      // `{a: **b}` is reported over the whole `**b`, while the tree keeps plain `b` as the value.
      add_error(PyParseErrorType::Tag::StarredNotAllowed, node_range(unpack_start));
    } else {
      value = parse_conditional_expression(Ctx{}).expr;
    }
    if (at(K::For) || at(K::Async))
      return parse_dictionary_comprehension(std::move(first.expr), std::move(value), start);
    return parse_dictionary_expression(std::move(first.expr), std::move(value), start);
  }

  if (at(K::For) || at(K::Async)) {
    if (unparenthesized(first, ExprKind::Starred))
      add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{16, 1}, first.expr.range());
    // A record, not an error, so it does not make the parse fail. Payload 2 marks the element of a
    // comprehension; elements of a plain set use payload 1.
    if (unparenthesized(first, ExprKind::Named))
      add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{3, 2}, first.expr.range());
    ThinList<Comprehension> generators = parse_comprehension_clauses();
    expect(K::Rbrace);
    return ExprSetComp{.range = node_range(start), .elt = std::move(first.expr), .generators = std::move(generators)};
  }

  if (!at_ts(token_sets::kSequenceEnd) && !eat(K::Comma))
    add_error(PyParseErrorType::expected_token(K::Comma, current_token_kind()), current_token_range());
  // Repeats for the first element the check that the lambda below makes for later ones. It must
  // come before first.expr is moved onto the stack.
  if (unparenthesized(first, ExprKind::Named))
    add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{3, 1}, first.expr.range());
  const size_t base = expression_stack_.size();
  expression_stack_.push_back(std::move(first.expr));
  parse_comma_separated_list(
      RecoveryContextKind{Tag::SetElements}, [this] { return at_expr(); }, [this] { return at(K::Rbrace); },
      [this] {
        ExprResult element = parse_named_expression_or_higher(kLaterElement);
        // Runs before the push, which moves the expression out and leaves no kind or range to
        // inspect.
        if (unparenthesized(element, ExprKind::Named))
          add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{3, 1}, element.expr.range());
        expression_stack_.push_back(std::move(element.expr));
      });
  expect(K::Rbrace);
  return ExprSet{.range = node_range(start), .elts = take_expressions(base)};
}

}  // namespace vesk
