// Tuples.
#include "vesk_python_formatter/expression/expr_tuple.h"

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

// Whether the first token after `element` within the tuple, past trivia
// and closing parentheses, is a comma.
bool comma_follows(const PyExpr& element, const ExprTuple& tuple, std::string_view source) {
  // The range built next must not run backwards, so a tree with an element ending after its tuple
  // stops here.
  if (element.range().end() > tuple.range.end()) stop("assertion failed: start.raw <= end.raw");
  SimpleTokenizer tokens = simple_tokenizer_new(source, TextRange(element.range().end(), tuple.range.end()));
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    // An element's range leaves out its own parentheses, so in `x[(a),]` the scan passes the `)`
    // before it meets the comma.
    if (is_trivia(token->kind) || token->kind == SimpleTokenKind::RParen) continue;
    return token->kind == SimpleTokenKind::Comma;
  }
  return false;
}

}  // namespace

FormatResult tuple_elements(PyFormatter& f, const ExprTuple& tuple) {
  CommaSeparatedList list(f, tuple.range.end());
  for (const PyExpr& element : tuple.elts) {
    // The list gets the end offsets of the element and of the tuple; `finish` returns the result
    // for the whole run.
    list.add_entry(element.range().end(), [&](PyFormatter& inner) {
      return maybe_parenthesize_expression(inner, element, ParenthesesMode::AsInSource);
    });
  }
  return list.finish();
}

FormatResult format_tuple(PyFormatter& f, const ExprTuple& tuple, TupleParentheses parentheses) {
  const std::span<const SourceComment> dangling = f.context().comments->dangling_comments(NodeRef(tuple));
  if (tuple.elts.empty()) return format_empty_parenthesized(f, "(", dangling, ")");
  auto elements = [&](PyFormatter& inner) { return tuple_elements(inner, tuple); };
  if (tuple.elts.size() == 1) {
    const PyExpr& element = tuple.elts[0];
    // A subscript can hold a one-element tuple without a comma: `x[*a]` stays as it is, while
    // `x[a,]` keeps its comma. This must be settled before the parenthesized form below, which
    // adds a comma regardless.
    if (parentheses == TupleParentheses::KeepAsWritten && !tuple.parenthesized) {
      TOLVO_TRY_VOID(maybe_parenthesize_expression(f, element, ParenthesesMode::AsInSource));
      if (comma_follows(element, tuple, f.context().source)) f.write_element(E::static_text(","));
      return {};
    }
    auto single = [&](PyFormatter& inner) -> FormatResult {
      TOLVO_TRY_VOID(maybe_parenthesize_expression(inner, element, ParenthesesMode::AsInSource));
      // The comma is what makes a tuple of one: `(1)` is just the number, so it is written whether
      // or not the line breaks.
      inner.write_element(E::static_text(","));
      return {};
    };
    return write_in_parentheses(f, "(", dangling, single, ")", false);
  }
  // Past this test the tuple is either bare in the source or about to lose its pair. `Bare`
  // therefore keeps the parentheses of `(a, b)` too, and dangling comments hold the pair in place
  // because they follow its opening parenthesis.
  if (tuple.parenthesized && !(parentheses == TupleParentheses::DropSourceParentheses && dangling.empty()))
    return write_in_parentheses(f, "(", dangling, elements, ")", false);
  switch (parentheses) {
    case TupleParentheses::Bare: {
      const SharedComments comments = f.context().comments;
      bool first = true;
      for (const PyExpr& element : tuple.elts) {
        if (!first && !comments->leading_comments(expr_as_node(element)).empty()) {
          // An own-line comment before the element starts a line of its own;
          // after a space it would end up behind the comma, and the next run
          // would move it again.
          f.write_element(E::static_text(","));
          f.write_element(E::line(LineMode::Hard));
        } else if (!first) {
          // The group contains no line element, so there is nothing between two elements that
          // could break.
          f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
          f.write_element(E::static_text(","));
          f.write_element(E::space());
          f.write_element(E::end(TagKind::Group));
        }
        first = false;
        TOLVO_TRY_VOID(maybe_parenthesize_expression(f, element, ParenthesesMode::AsInSource));
      }
      return {};
    }
    case TupleParentheses::KeepAsWritten:
      // No parentheses are added: the enclosing subscript brackets already permit line breaks, and
      // this group decides whether the elements use them.
      f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
      TOLVO_TRY_VOID(tuple_elements(f, tuple));
      f.write_element(E::end(TagKind::Group));
      return {};
    case TupleParentheses::DropSourceParentheses:
      return omissible_parentheses_group(f, elements);
    case TupleParentheses::OmissiblePair:
      // A bare pair can go without parentheses even if something inside it breaks; three or more
      // elements get a pair as soon as the tuple breaks.
      if (tuple.elts.size() == 2) return omissible_parentheses_group(f, elements);
      return breaking_parentheses_group(f, elements, true);
    case TupleParentheses::AddWhenBreaking:
      return breaking_parentheses_group(f, elements, true);
  }
  // The switch returns for each enumerator, so only a value outside the enumeration arrives here.
  stop("internal error: entered unreachable code");
}

}  // namespace vesk
