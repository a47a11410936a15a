// List and set displays, list and set comprehensions and generator
// expressions: their brackets, the dangling comments after the opening
// bracket, and the element or the element and its clauses inside.
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// How the generator rule treats a generator's parentheses.
enum class GeneratorParentheses : uint8_t {
  OwnParentheses = 0,    // the generator is written in parentheses of its own
  ShareParentheses = 1,  // the sole argument of a call: the call's parentheses serve
};

/// `[]` or `[a, b]`: the elements comma-separated inside the brackets.
FormatResult format_list(PyFormatter& f, const ExprList& list);
/// `{a, b}`; a set display always has elements.
FormatResult format_set(PyFormatter& f, const ExprSet& set);
/// `[x for x in y]` and `{x for x in y}`.
FormatResult format_list_comprehension(PyFormatter& f, const ExprListComp& comprehension);
FormatResult format_set_comprehension(PyFormatter& f, const ExprSetComp& comprehension);
/// `(x for x in y)`; with `ShareParentheses` and a generator that has no
/// parentheses and no dangling comments of its own, the element and the
/// clauses bare.
FormatResult format_generator(PyFormatter& f, const ExprGenerator& generator, GeneratorParentheses parentheses);

}  // namespace vesk
