// Postfix forms after an atom: calls, subscripts and attribute accesses,
// applied left to right in a loop.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;

}  // namespace

// Every step rebuilds `atom.expr` in place; the work of each form lies in
// its own function, so a nested call or subscript adds little to the stack.
void PyParser::parse_postfix(ExprResult& atom, TextSize start, ExprParseContext context) {
  // Each round makes the expression so far the inner part of a new node. `a.b(c)[0]` becomes an
  // attribute, then a call of it, then a subscript of that call, all starting at `start`.
  while (true) {
    switch (current_token_kind()) {
      case K::Lpar:
      case K::Lsqb:
        // The lexer's nesting already counts this bracket.
        if (over_bracket_limit()) {
          // This skips to the end of the file, so there is nothing left to apply and the
          // expression read so far stands.
          too_deeply_nested();
          return;
        }
        if (at(K::Lpar))
          parse_call(atom.expr, start);
        else
          parse_subscript(atom.expr, start);
        break;
      case K::Dot:
        parse_attribute(atom.expr, start, context);
        break;
      default:
        return;
    }
  }
}

[[gnu::noinline]] void PyParser::parse_call(PyExpr& func, TextSize start) {
  Arguments arguments = parse_arguments(/*class_definition=*/false);
  // The new node is built in full before the assignment, so `func` can be moved into the node that
  // replaces it. parse_attribute and the subscript functions work the same way.
  func = ExprCall{.range = node_range(start), .func = std::move(func), .arguments = std::move(arguments)};
}

[[gnu::noinline]] void PyParser::parse_attribute(PyExpr& value, TextSize start, ExprParseContext context) {
  bump(K::Dot);
  // Must come before the range is computed, since the node ends at the attribute name.
  Identifier attr = parse_identifier(context);
  value = ExprAttribute{
      .range = node_range(start), .value = std::move(value), .attr = std::move(attr), .ctx = ExprContext::Load};
}

[[gnu::noinline]] void PyParser::parse_subscript(PyExpr& value, TextSize start) {
  bump(K::Lsqb);
  // The subscripted value is itself only read, whatever context the whole subscript gets later.
  set_expr_ctx(value, ExprContext::Load);
  const TextSize slice_start = node_start();

  if (at(K::Rsqb)) {
    // `x[]`: the `]` is consumed with its error.
    bump(K::Rsqb);
    // Taken after the `]` is consumed, so the range covers the bracket: for `x[]` at offset 0 it
    // is 2 to 3. The empty slice name uses the same range.
    const TextRange range = node_range(slice_start);
    add_error(PyParseErrorType::Tag::EmptySubscript, range);
    value = ExprSubscript{.range = node_range(start),
                          .value = std::move(value),
                          .slice = ExprName{.range = range, .id = Name(), .ctx = ExprContext::Invalid},
                          .ctx = ExprContext::Load};
    return;
  }

  PyExpr slice = parse_subscript_element();
  finish_subscript(value, std::move(slice), start, slice_start);
}

[[gnu::noinline]] void PyParser::finish_subscript(PyExpr& value, PyExpr slice, TextSize start,
                                                  TextSize slice_start) {
  // The comma alone makes the slice a tuple, so `x[1,]` has a slice with one element.
  if (at(K::Comma)) {
    bump(K::Comma);
    const size_t base = expression_stack_.size();
    expression_stack_.push_back(std::move(slice));
    parse_comma_separated_list(
        RecoveryContextKind{RecoveryContextKind::Tag::Slices}, [this] { return at(K::Colon) || at_expr(); },
        [this] { return at(K::Rsqb); }, [this] { expression_stack_.push_back(parse_subscript_element()); });
    // Built before the `]` is consumed, so the tuple's range ends inside the brackets.
    slice = ExprTuple{.range = node_range(slice_start),
                      .elts = take_expressions(base),
                      .ctx = ExprContext::Load,
                      .parenthesized = false};
  } else if (slice.is<ExprStarred>()) {
    // A lone starred slice such as `x[*a]` is a tuple of one element even without a comma.
    slice = ExprTuple{.range = node_range(slice_start),
                      .elts = ThinList<PyExpr>::of(std::move(slice)),
                      .ctx = ExprContext::Load,
                      .parenthesized = false};
  }
  expect(K::Rsqb);

  // Stars inside a parenthesized tuple, as in `x[(*a, b)]`, are left out of this version check.
  if (const ExprTuple* tuple = slice.get_if<ExprTuple>(); tuple != nullptr && !tuple->parenthesized) {
    for (const PyExpr& element : tuple->elts)
      if (element.is<ExprStarred>())
        add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{14, 0}, element.range());
  }
  value = ExprSubscript{
      .range = node_range(start), .value = std::move(value), .slice = std::move(slice), .ctx = ExprContext::Load};
}

}  // namespace vesk
