// Conditional expressions: body if test else orelse, as one group, or as a
// link of the chain of an enclosing conditional's `else` branch.
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// Whether a conditional expression opens a group of its own.
enum class ConditionalLayout : uint8_t {
  Grouped = 0,  // the dispatcher's layout: a group where parentheses enclose it
  Nested = 1,   // continues an enclosing conditional's `else` chain: no group
};

FormatResult format_conditional_expression(PyFormatter& f, const ExprIf& conditional, ConditionalLayout layout);

}  // namespace vesk
