// List and set displays, list and set comprehensions, generator expressions.
#include "vesk_python_formatter/expression/expr_sequence.h"

#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/comma_separated.h"
#include "vesk_python_formatter/other/comprehension.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

// The returned span points into the context's comments and owns nothing.
std::span<const SourceComment> dangling_of(PyFormatter& f, NodeRef node) {
  return f.context().comments->dangling_comments(node);
}

// The element in a group of its own, then each clause after a
// space-or-break line.
FormatResult element_and_clauses(PyFormatter& f, const PyExpr& element, std::span<const Comprehension> clauses) {
  // The element's own group lets it stay on one line while the clauses around it break.
  f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
  TOLVO_TRY_VOID(maybe_parenthesize_expression(f, element, ParenthesesMode::AsInSource));
  f.write_element(E::end(TagKind::Group));
  // This line stands outside the element's group, so the enclosing group decides whether it is a
  // space or a break.
  f.write_element(E::line(LineMode::SpaceOrBreak));
  return comprehension_clauses(f, clauses);
}

// What stands between the brackets of a list or set comprehension or a
// generator: the element and the clauses, in one group.
struct ComprehensionContent {
  // A reference into the syntax tree: the object is a short-lived argument to
  // `write_in_parentheses`, which takes it where other rules pass a lambda, and the node must
  // outlive it.
  const PyExpr& element;
  std::span<const Comprehension> clauses;

  FormatResult fmt(PyFormatter& f) const {
    f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
    TOLVO_TRY_VOID(element_and_clauses(f, element, clauses));
    f.write_element(E::end(TagKind::Group));
    return {};
  }
};

}  // namespace

FormatResult format_list(PyFormatter& f, const ExprList& list) {
  const std::span<const SourceComment> dangling = dangling_of(f, NodeRef(list));
  // An empty list leaves early because its comments are laid out without an elements writer
  // between the brackets.
  if (list.elts.empty()) return format_empty_parenthesized(f, "[", dangling, "]");
  auto elements = [&](PyFormatter& inner) { return list_elements(inner, list); };
  return write_in_parentheses(f, "[", dangling, elements, "]", false);
}

FormatResult format_set(PyFormatter& f, const ExprSet& set) {
  // Python reads `{}` as an empty dict, so a set display without elements cannot come from source
  // text; the tree is malformed and formatting stops.
  if (set.elts.empty()) stop("assertion failed: !elts.is_empty()");
  auto elements = [&](PyFormatter& inner) { return set_elements(inner, set); };
  return write_in_parentheses(f, "{", dangling_of(f, NodeRef(set)), elements, "}", false);
}

FormatResult format_list_comprehension(PyFormatter& f, const ExprListComp& comprehension) {
  const ComprehensionContent content{*comprehension.elt, comprehension.generators.span()};
  return write_in_parentheses(f, "[", dangling_of(f, NodeRef(comprehension)), content, "]", false);
}

FormatResult format_set_comprehension(PyFormatter& f, const ExprSetComp& comprehension) {
  // Same content as the list comprehension, with only the brackets differing.
  const ComprehensionContent content{*comprehension.elt, comprehension.generators.span()};
  return write_in_parentheses(f, "{", dangling_of(f, NodeRef(comprehension)), content, "}", false);
}

FormatResult format_generator(PyFormatter& f, const ExprGenerator& generator, GeneratorParentheses parentheses) {
  const std::span<const SourceComment> dangling = dangling_of(f, NodeRef(generator));
  // Sharing the call's pair takes three things at once: the caller asks for it, the source has no
  // pair of its own, and no dangling comment needs an opening bracket to stand behind. `f(x for x
  // in y)` qualifies; `f((x for x in y))` keeps its inner pair.
  if (parentheses == GeneratorParentheses::OwnParentheses || !dangling.empty() || generator.parenthesized) {
    const ComprehensionContent content{*generator.elt, generator.generators.span()};
    return write_in_parentheses(f, "(", dangling, content, ")", false);
  }
  // No group is opened here, unlike in `ComprehensionContent`: the break before the clauses
  // follows whatever group the caller has open.
  return element_and_clauses(f, *generator.elt, generator.generators.span());
}

}  // namespace vesk
