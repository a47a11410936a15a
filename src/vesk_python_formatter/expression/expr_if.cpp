// Conditional expressions.
#include "vesk_python_formatter/expression/expr_if.h"

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/other/comprehension.h"

namespace vesk {

FormatResult format_conditional_expression(PyFormatter& f, const ExprIf& conditional, ConditionalLayout layout) {
  // No second group: in `a if p else b if q else c` the inner conditional then breaks together
  // with the outer one instead of deciding for itself.
  if (layout == ConditionalLayout::Nested) return format_conditional_branches(f, conditional);
  auto branches = [&](PyFormatter& inner) { return format_conditional_branches(inner, conditional); };
  return parenthesized_only_group(f, branches);
}

}  // namespace vesk
