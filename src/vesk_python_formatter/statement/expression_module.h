// A module that is one expression: its comments and the expression, with
// the parentheses the source gave it.
#pragma once

#include "vesk_python_formatter/context.h"

namespace vesk {

/// Writes the module's leading comments, its expression (parentheses as in
/// the source) and its trailing comments.
FormatResult format_expression_module(PyFormatter& f, const ModExpression& module);

}  // namespace vesk
