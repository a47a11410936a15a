// Postfix forms after an atom: calls, subscripts and attribute accesses,
// applied left to right in a loop.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;

}  // namespace

ExprResult PyParser::parse_postfix(ExprResult atom, TextSize start, ExprParseContext context) {
  while (true) {
    switch (current_token_kind()) {
      case K::Lpar: {
        if (over_bracket_limit()) {
          too_deeply_nested();
          return atom;
        }
        Arguments arguments = parse_arguments(/*class_definition=*/false);
        atom.expr = ExprCall{.range = node_range(start), .func = std::move(atom.expr), .arguments = std::move(arguments)};
        break;
      }
      case K::Lsqb:
        if (over_bracket_limit()) {
          too_deeply_nested();
          return atom;
        }
        atom.expr = parse_subscript(std::move(atom.expr), start);
        break;
      case K::Dot:
        atom.expr = parse_attribute(std::move(atom.expr), start, context);
        break;
      default:
        return atom;
    }
  }
}

PyExpr PyParser::parse_attribute(PyExpr value, TextSize start, ExprParseContext context) {
  bump(K::Dot);
  Identifier attr = parse_identifier(context);
  return ExprAttribute{
      .range = node_range(start), .value = std::move(value), .attr = std::move(attr), .ctx = ExprContext::Load};
}

PyExpr PyParser::parse_subscript(PyExpr value, TextSize start) {
  bump(K::Lsqb);
  set_expr_ctx(value, ExprContext::Load);
  const TextSize slice_start = node_start();

  if (at(K::Rsqb)) {
    // `x[]`: the `]` is consumed with its error.
    bump(K::Rsqb);
    const TextRange range = node_range(slice_start);
    add_error(PyParseErrorType::Tag::EmptySubscript, range);
    return ExprSubscript{.range = node_range(start),
                         .value = std::move(value),
                         .slice = ExprName{.range = range, .id = Name(), .ctx = ExprContext::Invalid},
                         .ctx = ExprContext::Load};
  }

  PyExpr slice = parse_subscript_element();
  if (at(K::Comma)) {
    bump(K::Comma);
    const size_t base = expression_stack_.size();
    expression_stack_.push_back(std::move(slice));
    parse_comma_separated_list(
        RecoveryContextKind{RecoveryContextKind::Tag::Slices}, [this] { return at(K::Colon) || at_expr(); },
        [this] { return at(K::Rsqb); }, [this] { expression_stack_.push_back(parse_subscript_element()); });
    slice = ExprTuple{.range = node_range(slice_start),
                      .elts = take_expressions(base),
                      .ctx = ExprContext::Load,
                      .parenthesized = false};
  } else if (slice.is<ExprStarred>()) {
    slice = ExprTuple{.range = node_range(slice_start),
                      .elts = ThinList<PyExpr>::of(std::move(slice)),
                      .ctx = ExprContext::Load,
                      .parenthesized = false};
  }
  expect(K::Rsqb);

  if (const ExprTuple* tuple = slice.get_if<ExprTuple>(); tuple != nullptr && !tuple->parenthesized) {
    for (const PyExpr& element : tuple->elts)
      if (element.is<ExprStarred>())
        add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{14, 0}, element.range());
  }
  return ExprSubscript{
      .range = node_range(start), .value = std::move(value), .slice = std::move(slice), .ctx = ExprContext::Load};
}

}  // namespace vesk
