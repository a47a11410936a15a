// The printed names of the enumeration values of the syntax tree, shared by
// the debug text of the tree and of its comparable form.
#pragma once

#include <string_view>

#include "vesk_python_ast/expr.h"

namespace vesk {

std::string_view debug_name(ExprContext value);
std::string_view debug_name(BoolOperator value);
std::string_view debug_name(BinaryOperator value);
std::string_view debug_name(UnaryOperator value);
std::string_view debug_name(CompareOperator value);
std::string_view debug_name(IpyEscapeKind value);
/// `None`, `Str`, `Ascii` or `Repr`.
std::string_view debug_name(ConversionFlag value);
std::string_view debug_name(QuoteStyle value);
/// The variant name of an expression kind: `BoolOp` ... `IpyEscapeCommand`.
std::string_view debug_name(ExprKind value);

}  // namespace vesk
