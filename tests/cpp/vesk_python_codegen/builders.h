// Building expression trees by hand for the generator's tests. Ranges are
// left empty except where the generator reads them (call arguments).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk_python_ast/ast.h"

namespace codegen_test {

using namespace vesk;

/// `text` written `times` times in a row (for the texts of deep trees).
inline std::string repeat(std::string_view text, int times) {
  std::string out;
  // `times` must be zero or more, because it is cast to an unsigned size before the
  // multiplication.
  out.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// `T` is named by the caller because an empty pack gives nothing to deduce it from; `set()` and
// `tuple()` rely on that. Forwarding lets temporaries be moved into the list.
template <class T, class... U>
ThinList<T> list_of(U&&... values) {
  return ThinList<T>::of(std::forward<U>(values)...);
}

// The context defaults to a read. `named` passes Store for its target; clause targets get what the
// caller passes, and the tests expect the same text for either context.
inline PyExpr name(std::string_view id, ExprContext ctx = ExprContext::Load) {
  return ExprName{.id = Name(id), .ctx = ctx};
}
inline PyExpr integer(uint64_t value) { return ExprNumberLiteral{.value = Int::small(value)}; }
// For values above 18446744073709551615, the largest `integer` can take. The tests expect the
// given spelling back, as with "0x1_0000_0000_0000_0000".
inline PyExpr big_integer(std::string_view text) { return ExprNumberLiteral{.value = Int::big(text)}; }
inline PyExpr real(double value) { return ExprNumberLiteral{.value = value}; }
// The real part is exactly 0.0, which the tests expect to print as a bare `2j`; a literal with
// both parts has to be built directly, as the number tests do with Complex{1.0, -2.5}.
inline PyExpr imaginary(double value) { return ExprNumberLiteral{.value = Complex{0.0, value}}; }
inline PyExpr boolean(bool value) { return ExprBooleanLiteral{.value = value}; }
inline PyExpr none() { return ExprNoneLiteral{}; }
inline PyExpr ellipsis() { return ExprEllipsisLiteral{}; }

// The tree has no node for parentheses: grouping is given by nesting alone. `a - (b - c)` is
// `binary(a, Sub, binary(b, Sub, c))`, and the printer has to work out the parentheses from that
// shape.
inline PyExpr binary(PyExpr left, BinaryOperator op, PyExpr right) {
  return ExprBinOp{.left = std::move(left), .op = op, .right = std::move(right)};
}
inline PyExpr unary(UnaryOperator op, PyExpr operand) { return ExprUnaryOp{.op = op, .operand = std::move(operand)}; }
template <class... E>
PyExpr boolean_op(BoolOperator op, E&&... values) {
  return ExprBoolOp{.op = op, .values = list_of<PyExpr>(std::forward<E>(values)...)};
}
// Holds one operator and one comparator. A nested comparison is therefore an operand, expected as
// `a < (b < c)`, and not the chain `a < b < c`, which would need two operators in one node.
inline PyExpr compare(PyExpr left, CompareOperator op, PyExpr right) {
  return ExprCompare{.left = std::move(left), .ops = list_of<CompareOperator>(op), .comparators = list_of<PyExpr>(std::move(right))};
}
inline PyExpr named(std::string_view target, PyExpr value) {
  return ExprNamed{.target = name(target, ExprContext::Store), .value = std::move(value)};
}
// Arguments follow the order of the source text, `body if test else orelse`, while the initializer
// follows the order of the node's fields. `conditional(a, b, c)` is `a if b else c`.
inline PyExpr conditional(PyExpr body, PyExpr test, PyExpr orelse) {
  return ExprIf{.test = std::move(test), .body = std::move(body), .orelse = std::move(orelse)};
}
// Passing nullopt leaves the node's parameters unset, which the tests expect to print as `lambda:
// x` with no blank before the colon.
inline PyExpr lambda(std::optional<Parameters> parameters, PyExpr body) {
  ExprLambda e{.body = std::move(body)};
  if (parameters) e.parameters = std::move(*parameters);
  return e;
}
inline PyExpr await(PyExpr value) { return ExprAwait{.value = std::move(value)}; }
inline PyExpr yield(std::optional<PyExpr> value = std::nullopt) {
  ExprYield e;
  if (value) e.value = std::move(*value);
  return e;
}
inline PyExpr yield_from(PyExpr value) { return ExprYieldFrom{.value = std::move(value)}; }
// Used for `*x` in displays and subscripts, and for a positional `*x` in a call, where it is
// wrapped in `pos`.
inline PyExpr starred(PyExpr value) { return ExprStarred{.value = std::move(value)}; }
inline PyExpr attribute(PyExpr value, std::string_view attr) {
  return ExprAttribute{.value = std::move(value), .attr = Identifier{.id = Name(attr)}};
}
// The index may be any expression, including a `slice` or a tuple holding slices, which gives
// `x[a:b, ::2]`.
inline PyExpr subscript(PyExpr value, PyExpr index) {
  return ExprSubscript{.value = std::move(value), .slice = std::move(index)};
}
// A bound given as nullopt stays unset, so it differs from an explicit `none()`. Two absent bounds
// give `x[:]`, and a lower bound of 1 alone gives `x[1:]`.
inline PyExpr slice(std::optional<PyExpr> lower, std::optional<PyExpr> upper, std::optional<PyExpr> step = std::nullopt) {
  ExprSlice e;
  if (lower) e.lower = std::move(*lower);
  if (upper) e.upper = std::move(*upper);
  if (step) e.step = std::move(*step);
  return e;
}
template <class... E>
PyExpr tuple(E&&... elts) {
  return ExprTuple{.elts = list_of<PyExpr>(std::forward<E>(elts)...)};
}
template <class... E>
PyExpr list(E&&... elts) {
  return ExprList{.elts = list_of<PyExpr>(std::forward<E>(elts)...)};
}
template <class... E>
PyExpr set(E&&... elts) {
  return ExprSet{.elts = list_of<PyExpr>(std::forward<E>(elts)...)};
}
inline DictItem item(PyExpr key, PyExpr value) { return DictItem{.key = std::move(key), .value = std::move(value)}; }
// The missing key is what marks the entry as `**value`; an `item` has both parts set.
inline DictItem unpack(PyExpr value) { return DictItem{.value = std::move(value)}; }
template <class... I>
PyExpr dict(I&&... items) {
  return ExprDict{.items = list_of<DictItem>(std::forward<I>(items)...)};
}

/// One `for` clause; `ifs` are its conditions.
template <class... E>
Comprehension clause(PyExpr target, PyExpr iter, E&&... ifs) {
  return Comprehension{.target = std::move(target), .iter = std::move(iter), .ifs = list_of<PyExpr>(std::forward<E>(ifs)...)};
}
// Takes no conditions. It builds an ordinary clause and then sets the flag, so any field `clause`
// fills is the same for both kinds.
inline Comprehension async_clause(PyExpr target, PyExpr iter) {
  Comprehension c = clause(std::move(target), std::move(iter));
  c.is_async = true;
  return c;
}
template <class... C>
PyExpr list_comp(PyExpr elt, C&&... clauses) {
  return ExprListComp{.elt = std::move(elt), .generators = list_of<Comprehension>(std::forward<C>(clauses)...)};
}
template <class... C>
PyExpr set_comp(PyExpr elt, C&&... clauses) {
  return ExprSetComp{.elt = std::move(elt), .generators = list_of<Comprehension>(std::forward<C>(clauses)...)};
}
template <class... C>
PyExpr dict_comp(std::optional<PyExpr> key, PyExpr value, C&&... clauses) {
  ExprDictComp e{.value = std::move(value), .generators = list_of<Comprehension>(std::forward<C>(clauses)...)};
  if (key) e.key = std::move(*key);
  return e;
}
template <class... C>
PyExpr generator(PyExpr elt, C&&... clauses) {
  return ExprGenerator{.elt = std::move(elt), .generators = list_of<Comprehension>(std::forward<C>(clauses)...)};
}

/// One call argument in source order: positional (also `*x`, as a starred
/// value), `name=value`, or `**value`.
struct Arg {
  // `call` decides from the kind alone. The `keyword` text is read only for Keyword, so the other
  // two builders leave it empty.
  enum class Kind { Positional, Keyword, DoubleStar } kind;
  std::string keyword;
  PyExpr value;
};
inline Arg pos(PyExpr value) { return Arg{Arg::Kind::Positional, "", std::move(value)}; }
inline Arg kw(std::string_view keyword, PyExpr value) { return Arg{Arg::Kind::Keyword, std::string(keyword), std::move(value)}; }
inline Arg double_star(PyExpr value) { return Arg{Arg::Kind::DoubleStar, "", std::move(value)}; }

/// A call whose arguments start at increasing offsets in the order given.
PyExpr call(PyExpr func, std::vector<Arg> args = {});

/// A parameter list: `posonly` before `/`, then `args`, `*vararg` (empty for
/// a bare `*` when there are keyword-only ones), `kwonly`, `**kwarg`. A name
/// written "a=1" gets the integer default 1.
Parameters parameters(std::vector<std::string> posonly, std::vector<std::string> args, std::string vararg = "",
                      std::vector<std::string> kwonly = {}, std::string kwarg = "");

/// String-like parts with their flag bits (0 for a plain single-quoted part).
inline StringLiteral string_part(std::string_view value, uint8_t flags = 0) {
  return StringLiteral{.value = Text(value), .flags = StringLiteralFlags{flags}};
}
// Makes a literal of a single part. Adjacent literals such as `'a' "b"` are built from several
// `string_part` values through `StringLiteralValue::concatenated`.
inline PyExpr string(std::string_view value, uint8_t flags = 0) {
  return ExprStringLiteral{.value = StringLiteralValue::single(string_part(value, flags))};
}
inline PyExpr bytes(std::string_view value, uint8_t flags = 0) {
  return ExprBytesLiteral{.value = BytesLiteralValue::single(BytesLiteral{.value = Text(value), .flags = BytesLiteralFlags{flags}})};
}

/// Elements of f-strings and t-strings.
inline InterpolatedStringElement text(std::string_view value) {
  return InterpolatedStringLiteralElement{.value = Text(value)};
}
template <class... E>
InterpolatedStringElement field(PyExpr expression, ConversionFlag conversion = ConversionFlag::None, E&&... spec) {
  InterpolatedElement e{.expression = std::move(expression), .conversion = conversion};
  // With no specifier elements `format_spec` stays unset instead of holding an empty list, so
  // `{x}` has no specifier at all.
  if constexpr (sizeof...(E) > 0)
    e.format_spec = InterpolatedStringFormatSpec{.elements = list_of<InterpolatedStringElement>(std::forward<E>(spec)...)};
  return e;
}
/// A self-documenting field recorded as `leading`, `expression`, `trailing`.
inline InterpolatedStringElement debug_field(PyExpr expression, std::string_view leading, std::string_view source,
                                             std::string_view trailing, ConversionFlag conversion = ConversionFlag::None) {
  // The two offsets mark where the expression lies in the recorded text. Leading " ", source "x"
  // and trailing " = " record " x = " with offsets 1 and 2. `source` is not derived from
  // `expression`, so the caller must keep the two in agreement.
  std::string recorded = std::string(leading) + std::string(source) + std::string(trailing);
  return InterpolatedElement{.expression = std::move(expression),
                             .debug_text = DebugText(recorded, static_cast<uint32_t>(leading.size()),
                                                     static_cast<uint32_t>(leading.size() + source.size())),
                             .conversion = conversion};
}
template <class... E>
FString fstring_part(uint8_t flags, E&&... elements) {
  return FString{.elements = list_of<InterpolatedStringElement>(std::forward<E>(elements)...), .flags = FStringFlags{flags}};
}
template <class... E>
PyExpr fstring(uint8_t flags, E&&... elements) {
  return ExprFString{.value = FStringValue::single(fstring_part(flags, std::forward<E>(elements)...))};
}
template <class... E>
PyExpr tstring(uint8_t flags, E&&... elements) {
  return ExprTString{.value = TStringValue::single(
                         TString{.elements = list_of<InterpolatedStringElement>(std::forward<E>(elements)...),
                                 .flags = TStringFlags{flags}})};
}

}  // namespace codegen_test
