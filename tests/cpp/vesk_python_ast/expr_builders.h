// Short builders of expression trees for tests that do not care about
// ranges: every node they make has the empty range 0..0 and an unset index.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "vesk_python_ast/ast.h"

namespace vesk::test_support::build {

inline PyExpr name(std::string_view id, ExprContext ctx = ExprContext::Load) {
  return ExprName{.id = Name(id), .ctx = ctx};
}
inline PyExpr integer(uint64_t value) { return ExprNumberLiteral{.value = Int::small(value)}; }
inline PyExpr big_integer(std::string_view text) { return ExprNumberLiteral{.value = Int::big(text)}; }
inline PyExpr floating(double value) { return ExprNumberLiteral{.value = value}; }
inline PyExpr complex(double real, double imag) { return ExprNumberLiteral{.value = Complex{real, imag}}; }
inline PyExpr boolean(bool value) { return ExprBooleanLiteral{.value = value}; }
inline PyExpr none() { return ExprNoneLiteral{}; }
inline PyExpr ellipsis() { return ExprEllipsisLiteral{}; }

template <class... E>
ThinList<PyExpr> exprs(E&&... values) {
  return ThinList<PyExpr>::of(std::forward<E>(values)...);
}

inline StringLiteral str_part(std::string_view value, uint8_t flags = 0) {
  return StringLiteral{.value = Text(value), .flags = {flags}};
}
/// A literal value of one part, or of several implicitly concatenated.
template <class Value, class Part, class... P>
Value literal_value(P&&... parts) {
  if constexpr (sizeof...(P) == 1) {
    return Value::single(Part(std::forward<P>(parts)...));
  } else {
    return Value::concatenated(ThinList<Part>::of(Part(std::forward<P>(parts))...));
  }
}

template <class... P>
PyExpr str_parts(P&&... parts) {
  return ExprStringLiteral{.value = literal_value<StringLiteralValue, StringLiteral>(std::forward<P>(parts)...)};
}
inline PyExpr str(std::string_view value) { return str_parts(str_part(value)); }

inline BytesLiteral bytes_part(std::string_view value, uint8_t flags = 0) {
  return BytesLiteral{.value = Text(value), .flags = {flags}};
}
template <class... P>
PyExpr bytes(P&&... parts) {
  return ExprBytesLiteral{.value = literal_value<BytesLiteralValue, BytesLiteral>(std::forward<P>(parts)...)};
}

/// A literal piece of an f-string, t-string or format specification.
inline InterpolatedStringElement piece(std::string_view value) {
  return InterpolatedStringLiteralElement{.value = Text(value)};
}
/// A replacement field; `spec` present makes a format specification.
inline InterpolatedStringElement field(PyExpr expression, ConversionFlag conversion = ConversionFlag::None,
                                       std::optional<DebugText> debug_text = std::nullopt,
                                       std::optional<ThinList<InterpolatedStringElement>> spec = std::nullopt) {
  OptBox<InterpolatedStringFormatSpec> format_spec;
  if (spec) format_spec = InterpolatedStringFormatSpec{.elements = std::move(*spec)};
  return InterpolatedElement{.expression = std::move(expression),
                             .debug_text = std::move(debug_text),
                             .conversion = conversion,
                             .format_spec = std::move(format_spec)};
}
template <class... E>
ThinList<InterpolatedStringElement> elements(E&&... values) {
  return ThinList<InterpolatedStringElement>::of(std::forward<E>(values)...);
}
inline FString fstring_part(ThinList<InterpolatedStringElement> elements, uint8_t flags = 0) {
  return FString{.elements = std::move(elements), .flags = {flags}};
}
inline TString tstring_part(ThinList<InterpolatedStringElement> elements, uint8_t flags = 0) {
  return TString{.elements = std::move(elements), .flags = {flags}};
}
/// An f-string of one part, or of several (FString or StringLiteral parts).
template <class... P>
PyExpr fstring(P&&... parts) {
  return ExprFString{.value = literal_value<FStringValue, FStringPart>(std::forward<P>(parts)...)};
}
template <class... P>
PyExpr tstring(P&&... parts) {
  return ExprTString{.value = literal_value<TStringValue, TString>(std::forward<P>(parts)...)};
}

inline PyExpr binop(PyExpr left, BinaryOperator op, PyExpr right) {
  return ExprBinOp{.left = std::move(left), .op = op, .right = std::move(right)};
}
inline PyExpr unary(UnaryOperator op, PyExpr operand) { return ExprUnaryOp{.op = op, .operand = std::move(operand)}; }
inline PyExpr tuple(ThinList<PyExpr> elts, bool parenthesized, ExprContext ctx = ExprContext::Load) {
  return ExprTuple{.elts = std::move(elts), .ctx = ctx, .parenthesized = parenthesized};
}
inline Keyword keyword(std::optional<std::string_view> arg, PyExpr value) {
  std::optional<Identifier> id;
  if (arg) id = Identifier{.id = Name(*arg)};
  return Keyword{.arg = std::move(id), .value = std::move(value)};
}
template <class... K>
PyExpr call(PyExpr func, ThinList<PyExpr> args, K&&... keywords) {
  return ExprCall{.func = std::move(func),
                  .arguments = Arguments{.args = std::move(args),
                                         .keywords = ThinList<Keyword>::of(std::forward<K>(keywords)...)}};
}
inline ParameterWithDefault parameter(std::string_view name, std::optional<PyExpr> default_value = std::nullopt) {
  OptBox<PyExpr> default_;
  if (default_value) default_ = std::move(*default_value);
  return ParameterWithDefault{.parameter = Parameter{.name = Identifier{.id = Name(name)}},
                              .default_ = std::move(default_)};
}
/// `lambda <args>: body`, without a parameter list when `args` is empty.
template <class... P>
PyExpr lambda(PyExpr body, P&&... args) {
  OptBox<Parameters> parameters;
  if constexpr (sizeof...(P) > 0) {
    parameters = Parameters{.args = ThinList<ParameterWithDefault>::of(std::forward<P>(args)...)};
  }
  return ExprLambda{.parameters = std::move(parameters), .body = std::move(body)};
}

}  // namespace vesk::test_support::build

namespace vesk::test_support {

/// A list display holding one expression of every kind, with every nested
/// record (parameters with defaults and annotations, keywords, comprehensions,
/// dict items, concatenated literals, interpolations with debug text,
/// conversion and nested format specifications, big integers, complex
/// numbers, and identifiers longer than the inline capacity of a Name).
/// Ranges are distinct and grow from `start`.
PyExpr every_kind(TextSize start = 0);

/// The first element of kind `kind` in the list display `every`.
inline const PyExpr& first_of_kind(const PyExpr& every, ExprKind kind) {
  for (const PyExpr& element : every.as<ExprList>().elts) {
    if (element.kind() == kind) return element;
  }
  stop("no element of that kind");
}

}  // namespace vesk::test_support
