// Named expressions (target := value), unary operations (-x, not x) and
// starred expressions (*value): a keyword or operator, the comments that
// stand after it, and the operands.
#pragma once

#include "vesk_python_formatter/context.h"

namespace vesk {

/// `target := value`; when the target's group breaks (only inside
/// parentheses), ":=" starts the next line.
FormatResult format_named_expression(PyFormatter& f, const ExprNamed& named);
/// The operator, its comments, and the operand: after `not` a space, after
/// the others nothing; a power under the operator is always parenthesized.
FormatResult format_unary_operation(PyFormatter& f, const ExprUnaryOp& unary);
/// `*value`, with the comments after the star.
FormatResult format_starred(PyFormatter& f, const ExprStarred& starred);

}  // namespace vesk
