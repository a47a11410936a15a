// The field tables of the comparable form's records (see field_table.h), in
// the order their debug text lists them, and the container traits of its
// Ref, OptRef and List.
//
// Internal to this library: read by the equality and the debug text of the
// comparable form.
#pragma once

#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/field_table.h"

namespace vesk::detail {

// A box leaves no trace in the text: the printer goes straight to the value it holds.
template <class T>
struct BoxTraits<comparable::Ref<T>> : std::true_type {};
// Makes the printer write `None` when the reference is unset and `Some(...)` around the value
// otherwise.
template <class T>
struct OptionalTraits<comparable::OptRef<T>> : std::true_type {};
// The printer walks such a list with `begin()`, `size()` and `operator[]`; an empty one prints
// `[]`.
template <class T>
struct ListTraits<comparable::List<T>> : std::true_type {};

// Lets the printer treat `Expr` as the variant inside it: it writes the alternative's name, then
// the alternative in parentheses unless it is a marker.
template <>
struct VariantAccess<comparable::Expr> : std::true_type {
  // Must return a reference into `expr`. The printer pushes the addresses of records found through
  // it and reads them after this call has returned, so a copy would leave them dangling.
  static const auto& get(const comparable::Expr& expr) { return expr.value; }
};

namespace c = comparable;

// The order of the fields is the order of the text, so moving one changes the output. A member
// that is not listed does not show up in it at all.
VESK_RECORD(c::ComparableParameters, "ComparableParameters", VESK_FIELD(posonlyargs), VESK_FIELD(args),
            VESK_FIELD(vararg), VESK_FIELD(kwonlyargs), VESK_FIELD(kwarg));
VESK_RECORD(c::ComparableParameter, "ComparableParameter", VESK_FIELD(arg), VESK_FIELD(annotation));
// The member carries an underscore because `default` is a C++ keyword; the text shows the plain
// word, as in `default: None`.
VESK_RECORD(c::ComparableParameterWithDefault, "ComparableParameterWithDefault", VESK_FIELD(def),
            VESK_FIELD_AS(default_, "default"));
VESK_RECORD(c::ComparableArguments, "ComparableArguments", VESK_FIELD(args), VESK_FIELD(keywords));
VESK_RECORD(c::ComparableKeyword, "ComparableKeyword", VESK_FIELD(arg), VESK_FIELD(value));
VESK_RECORD(c::ComparableComprehension, "ComparableComprehension", VESK_FIELD(target), VESK_FIELD(iter),
            VESK_FIELD(ifs), VESK_FIELD(is_async));
VESK_RECORD(c::ComparableDictItem, "ComparableDictItem", VESK_FIELD(key), VESK_FIELD(value));
VESK_RECORD(c::ComparableStringLiteral, "ComparableStringLiteral", VESK_FIELD(value));
VESK_RECORD(c::ComparableBytesLiteral, "ComparableBytesLiteral", VESK_FIELD(value));
VESK_RECORD(c::ComparableFString, "ComparableFString", VESK_FIELD(elements));
// The two lists print one after the other, so the text does not show where an interpolation stood
// among the strings.
VESK_RECORD(c::ComparableTString, "ComparableTString", VESK_FIELD(strings), VESK_FIELD(interpolations));
VESK_RECORD(c::InterpolatedElement, "InterpolatedElement", VESK_FIELD(expression), VESK_FIELD(debug_text),
            VESK_FIELD(conversion), VESK_FIELD(format_spec));
VESK_RECORD(c::ComparableDebugText, "ComparableDebugText", VESK_FIELD(text));

// From here on come the records held by the alternatives of `Expr`. `NoneLiteral` and
// `EllipsisLiteral` have no table because the vocabulary marks them as variants without data. An
// alternative that is neither marker nor leaf needs one, or the printer's static assertion on
// `Record` fails.
VESK_RECORD(c::ExprBoolOp, "ExprBoolOp", VESK_FIELD(op), VESK_FIELD(values));
VESK_RECORD(c::ExprNamed, "ExprNamed", VESK_FIELD(target), VESK_FIELD(value));
// Prints as `BinOp(ExprBinOp { left: ..., op: Add, right: ... })`: the outer name comes from the
// vocabulary's variant names, the inner one from this table.
VESK_RECORD(c::ExprBinOp, "ExprBinOp", VESK_FIELD(left), VESK_FIELD(op), VESK_FIELD(right));
VESK_RECORD(c::ExprUnaryOp, "ExprUnaryOp", VESK_FIELD(op), VESK_FIELD(operand));
VESK_RECORD(c::ExprLambda, "ExprLambda", VESK_FIELD(parameters), VESK_FIELD(body));
VESK_RECORD(c::ExprIf, "ExprIf", VESK_FIELD(test), VESK_FIELD(body), VESK_FIELD(orelse));
VESK_RECORD(c::ExprDict, "ExprDict", VESK_FIELD(items));
VESK_RECORD(c::ExprSet, "ExprSet", VESK_FIELD(elts));
VESK_RECORD(c::ExprListComp, "ExprListComp", VESK_FIELD(elt), VESK_FIELD(generators));
VESK_RECORD(c::ExprSetComp, "ExprSetComp", VESK_FIELD(elt), VESK_FIELD(generators));
VESK_RECORD(c::ExprDictComp, "ExprDictComp", VESK_FIELD(key), VESK_FIELD(value), VESK_FIELD(generators));
VESK_RECORD(c::ExprGenerator, "ExprGenerator", VESK_FIELD(elt), VESK_FIELD(generators));
VESK_RECORD(c::ExprAwait, "ExprAwait", VESK_FIELD(value));
VESK_RECORD(c::ExprYield, "ExprYield", VESK_FIELD(value));
VESK_RECORD(c::ExprYieldFrom, "ExprYieldFrom", VESK_FIELD(value));
VESK_RECORD(c::ExprCompare, "ExprCompare", VESK_FIELD(left), VESK_FIELD(ops), VESK_FIELD(comparators));
VESK_RECORD(c::ExprCall, "ExprCall", VESK_FIELD(func), VESK_FIELD(arguments));
VESK_RECORD(c::ExprFString, "ExprFString", VESK_FIELD(value));
VESK_RECORD(c::ExprTString, "ExprTString", VESK_FIELD(value));
VESK_RECORD(c::ExprStringLiteral, "ExprStringLiteral", VESK_FIELD(value));
VESK_RECORD(c::ExprBytesLiteral, "ExprBytesLiteral", VESK_FIELD(value));
VESK_RECORD(c::ExprNumberLiteral, "ExprNumberLiteral", VESK_FIELD(value));
VESK_RECORD(c::ExprBoolLiteral, "ExprBoolLiteral", VESK_FIELD(value));
// This table and those for subscripts, starred expressions, names, lists and tuples list no
// expression context, so the text does not tell a load from a store.
VESK_RECORD(c::ExprAttribute, "ExprAttribute", VESK_FIELD(value), VESK_FIELD(attr));
VESK_RECORD(c::ExprSubscript, "ExprSubscript", VESK_FIELD(value), VESK_FIELD(slice));
VESK_RECORD(c::ExprStarred, "ExprStarred", VESK_FIELD(value));
VESK_RECORD(c::ExprName, "ExprName", VESK_FIELD(id));
VESK_RECORD(c::ExprList, "ExprList", VESK_FIELD(elts));
VESK_RECORD(c::ExprTuple, "ExprTuple", VESK_FIELD(elts));
VESK_RECORD(c::ExprSlice, "ExprSlice", VESK_FIELD(lower), VESK_FIELD(upper), VESK_FIELD(step));
VESK_RECORD(c::ExprIpyEscapeCommand, "ExprIpyEscapeCommand", VESK_FIELD(kind), VESK_FIELD(value));

}  // namespace vesk::detail
