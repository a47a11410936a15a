// The expression union's special members, and small expression helpers.
#include "vesk_python_ast/expr.h"

#include <charconv>

#include "vesk_python_ast/node_union_impl.h"

namespace vesk {

// Instantiates the expression union's member code here, from the bodies in node_union_impl.h, and
// turns unary operators and integers into text. The record list must repeat PyExprUnion in the
// header in the same order, or a different type is instantiated.
template class NodeUnion<ExprKind, ExprBoolOp, ExprNamed, ExprBinOp, ExprUnaryOp, ExprLambda, ExprIf, ExprDict,
                           ExprSet, ExprListComp, ExprSetComp, ExprDictComp, ExprGenerator, ExprAwait, ExprYield,
                           ExprYieldFrom, ExprCompare, ExprCall, ExprFString, ExprTString, ExprStringLiteral,
                           ExprBytesLiteral, ExprNumberLiteral, ExprBooleanLiteral, ExprNoneLiteral,
                           ExprEllipsisLiteral, ExprAttribute, ExprSubscript, ExprStarred, ExprName, ExprList,
                           ExprTuple, ExprSlice, ExprIpyEscapeCommand>;

std::string_view display_text(UnaryOperator op) {
  switch (op) {
    case UnaryOperator::Invert:
      return "~";
    case UnaryOperator::Not:
      return "not";
    case UnaryOperator::UAdd:
      return "+";
    case UnaryOperator::USub:
      return "-";
  }
  stop("assertion failed: valid UnaryOperator");
}

void Int::append_text(std::string& out) const {
  if (big_) {
    out += *big_;
    return;
  }
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so the conversion always fits.
  // No terminator is written, so the append ends at `result.ptr`.
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, small_);
  out.append(buf, result.ptr);
}

std::string Int::to_string() const {
  std::string out;
  append_text(out);
  return out;
}

}  // namespace vesk
