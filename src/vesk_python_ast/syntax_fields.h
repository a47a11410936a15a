// The field tables of every syntax tree record (see field_table.h), in the
// declared order of the records, which is also the order of their debug text.
//
// Internal to this library: read by the structural equality and the debug
// text. Statements, patterns and their companions have tables for equality
// only; their names are never printed.
#pragma once

#include <string_view>

#include "vesk_python_ast/field_table.h"
#include "vesk_python_ast/mod.h"

namespace vesk {

/// The bytes of a bytes literal part, printed as a list of byte values.
struct BytesView {
  // A view only: the bytes stay owned by the literal part it was taken from and must not be used
  // after that part is gone.
  std::string_view bytes;
  // `std::string_view` compares contents, so equal bytes at different addresses are equal.
  friend bool operator==(BytesView, BytesView) = default;
};

namespace detail {

// The bytes of a bytes part, which print as numbers where a text prints quoted.
inline BytesView bytes_literal_value(const BytesLiteral& b) { return BytesView{b.value.view()}; }

// Flag records print their decoded fields, never their bits.
#define VESK_FLAGS_RECORD(Flags)                                                                          \
  VESK_RECORD(Flags, #Flags, VESK_COMPUTED(&Flags::quote_style, "quote_style"),                             \
              VESK_COMPUTED(&Flags::prefix, "prefix"), VESK_COMPUTED(&Flags::triple_quoted, "triple_quoted"), \
              VESK_COMPUTED(&Flags::unclosed, "unclosed"))

// Expressions.
VESK_RECORD(ExprBoolOp, "ExprBoolOp", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(op), VESK_FIELD(values));
// For `(x := 1)` the target is `x` and the value is `1`.
VESK_RECORD(ExprNamed, "ExprNamed", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(target), VESK_FIELD(value));
// Nesting carries the grouping: `a - b - c` has `a - b` as its left operand, while `a - (b - c)`
// has `b - c` as its right one, so the two trees differ.
VESK_RECORD(ExprBinOp, "ExprBinOp", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(left), VESK_FIELD(op),
            VESK_FIELD(right));
// A negative number has no literal of its own in Python: `-1` is this record over the number `1`.
VESK_RECORD(ExprUnaryOp, "ExprUnaryOp", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(op),
            VESK_FIELD(operand));
VESK_RECORD(ExprLambda, "ExprLambda", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(parameters),
            VESK_FIELD(body));
// The table order is not the source order here: `a if t else b` lists `t`, then `a`, then `b`.
VESK_RECORD(ExprIf, "ExprIf", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(test), VESK_FIELD(body),
            VESK_FIELD(orelse));
// Keys and values sit together in one list of `DictItem`, so their counts cannot drift apart.
VESK_RECORD(ExprDict, "ExprDict", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(items));
VESK_RECORD(ExprSet, "ExprSet", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(elts));
// In `[x for x in a if x]` the element is `x`, and the condition belongs to the generator's `ifs`,
// not to this record.
VESK_RECORD(ExprListComp, "ExprListComp", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(elt),
            VESK_FIELD(generators));
VESK_RECORD(ExprSetComp, "ExprSetComp", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(elt),
            VESK_FIELD(generators));
// Two fields, `key` and `value`, stand where the other comprehensions have `elt`.
VESK_RECORD(ExprDictComp, "ExprDictComp", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(key),
            VESK_FIELD(value), VESK_FIELD(generators));
// `parenthesized` records how the source was written: `f(x for x in y)` and `f((x for x in y))`
// mean the same but differ in this field.
VESK_RECORD(ExprGenerator, "ExprGenerator", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(elt),
            VESK_FIELD(generators), VESK_FIELD(parenthesized));
VESK_RECORD(ExprAwait, "ExprAwait", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
// A bare `yield` is legal Python and has no value, whereas `yield from` needs an operand.
VESK_RECORD(ExprYield, "ExprYield", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
VESK_RECORD(ExprYieldFrom, "ExprYieldFrom", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
// The two lists run in parallel: `a < b <= c` has left `a`, ops `<` and `<=`, and comparators `b`
// and `c`, so operator i stands before comparator i.
VESK_RECORD(ExprCompare, "ExprCompare", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(left), VESK_FIELD(ops),
            VESK_FIELD(comparators));
VESK_RECORD(ExprCall, "ExprCall", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(func),
            VESK_FIELD(arguments));
// The value is a record of parts, each with its own range and flags, so an f-string joined from
// several pieces keeps how each piece was written.
VESK_RECORD(ExprFString, "ExprFString", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
VESK_RECORD(ExprTString, "ExprTString", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
// The comparison descends into the parts, so `"ab"` and `"a" "b"` are different trees although
// both read as "ab".
VESK_RECORD(ExprStringLiteral, "ExprStringLiteral", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
VESK_RECORD(ExprBytesLiteral, "ExprBytesLiteral", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
VESK_RECORD(ExprNumberLiteral, "ExprNumberLiteral", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
VESK_RECORD(ExprBooleanLiteral, "ExprBooleanLiteral", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
// There is no payload to list: the type alone says which constant it is, and the fields only place
// it.
VESK_RECORD(ExprNoneLiteral, "ExprNoneLiteral", VESK_FIELD(node_index), VESK_FIELD(range));
VESK_RECORD(ExprEllipsisLiteral, "ExprEllipsisLiteral", VESK_FIELD(node_index), VESK_FIELD(range));
VESK_RECORD(ExprAttribute, "ExprAttribute", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value),
            VESK_FIELD(attr), VESK_FIELD(ctx));
// In `a[1:2]` the `slice` field holds an `ExprSlice`; in `a[1, 2]` it holds a tuple.
VESK_RECORD(ExprSubscript, "ExprSubscript", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value),
            VESK_FIELD(slice), VESK_FIELD(ctx));
VESK_RECORD(ExprStarred, "ExprStarred", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value),
            VESK_FIELD(ctx));
// The context is part of the record, so the two names in `x = x` differ: the first is stored to,
// the second is loaded.
VESK_RECORD(ExprName, "ExprName", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(id), VESK_FIELD(ctx));
VESK_RECORD(ExprList, "ExprList", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(elts), VESK_FIELD(ctx));
// A tuple can be written with or without parentheses, which a list cannot with its brackets; hence
// the extra field, which separates `(1, 2)` from `1, 2`.
VESK_RECORD(ExprTuple, "ExprTuple", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(elts), VESK_FIELD(ctx),
            VESK_FIELD(parenthesized));
// Python lets each bound be left out: `a[:2]` gives only `upper`.
VESK_RECORD(ExprSlice, "ExprSlice", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(lower), VESK_FIELD(upper),
            VESK_FIELD(step));
VESK_RECORD(ExprIpyEscapeCommand, "ExprIpyEscapeCommand", VESK_FIELD(node_index), VESK_FIELD(range),
            VESK_FIELD(kind), VESK_FIELD(value));

// Records held by expressions.
VESK_RECORD(Identifier, "Identifier", VESK_FIELD(id), VESK_FIELD(range), VESK_FIELD(node_index));
// From `Identifier` on, these companion records list `range` before `node_index`, the reverse of
// the expressions. Positional and keyword arguments are split: `f(k=1, *a)` puts `*a` in `args`
// and `k=1` in `keywords`, so their order in the source shows only in the ranges.
VESK_RECORD(Arguments, "Arguments", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(args),
            VESK_FIELD(keywords));
VESK_RECORD(Keyword, "Keyword", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(arg), VESK_FIELD(value));
// One record per `for` clause; `for x in y if a if b` keeps both conditions in `ifs`, in order.
VESK_RECORD(Comprehension, "Comprehension", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(target),
            VESK_FIELD(iter), VESK_FIELD(ifs), VESK_FIELD(is_async));
// For `def f(a, /, b, *c, d, **e)` the five fields receive `a`, `b`, `c`, `d` and `e` in turn, so
// this order follows the Python signature.
VESK_RECORD(Parameters, "Parameters", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(posonlyargs),
            VESK_FIELD(args), VESK_FIELD(vararg), VESK_FIELD(kwonlyargs), VESK_FIELD(kwarg));
// `default` is a C++ keyword, so the member is spelled `default_` and the table supplies the name
// to print.
VESK_RECORD(ParameterWithDefault, "ParameterWithDefault", VESK_FIELD(range), VESK_FIELD(node_index),
            VESK_FIELD(parameter), VESK_FIELD_AS(default_, "default"));
// The default value is held by `ParameterWithDefault`; this record has only the name and
// annotation.
VESK_RECORD(Parameter, "Parameter", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(name),
            VESK_FIELD(annotation));
// A pair has no range or node index in its table; its place is known through the key and value.
VESK_RECORD(DictItem, "DictItem", VESK_FIELD(key), VESK_FIELD(value));

// Literal values, parts and interpolated elements.
VESK_RECORD(StringLiteralValue, "StringLiteralValue", VESK_FIELD(inner));
// Both columns go through accessors because the members are private and the raw word holds an
// address, which says nothing about the text. Reading `value` builds the joined text if that has
// not happened yet. The parts are needed as well: "a" "bc" and "ab" "c" both join to "abc".
VESK_RECORD(ConcatenatedStringLiteral, "ConcatenatedStringLiteral",
            VESK_COMPUTED(&ConcatenatedStringLiteral::strings, "strings"),
            VESK_COMPUTED(&ConcatenatedStringLiteral::value, "value"));
// The flags make the spelling count: `'a'` and `"a"` have the same value but the quote styles
// `Single` and `Double`.
VESK_RECORD(StringLiteral, "StringLiteral", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(value),
            VESK_FIELD(flags));
// For bits 0x09 this lists `Double`, `RawLower`, false and false. The `INVALID` bit has no column,
// so 0x29 lists the same four values.
VESK_FLAGS_RECORD(StringLiteralFlags);
VESK_RECORD(BytesLiteralValue, "BytesLiteralValue", VESK_FIELD(inner));
// The value passes through `bytes_literal_value`, so `b"A"` prints the number 65 instead of quoted
// text.
VESK_RECORD(BytesLiteral, "BytesLiteral", VESK_FIELD(range), VESK_FIELD(node_index),
            VESK_COMPUTED(&bytes_literal_value, "value"), VESK_FIELD(flags));
// Decoding hides the differing layouts: 0x20 means unclosed here, but invalid in
// `StringLiteralFlags`.
VESK_FLAGS_RECORD(BytesLiteralFlags);
// An f-string nests two variants: `inner` chooses one part or a list, and each part is then a
// plain string or an `FString`.
VESK_RECORD(FStringValue, "FStringValue", VESK_FIELD(inner));
// `f"a{x}b"` has three elements: the literal "a", the interpolation of `x` and the literal "b".
VESK_RECORD(FString, "FString", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(elements), VESK_FIELD(flags));
VESK_FLAGS_RECORD(FStringFlags);
VESK_RECORD(TStringValue, "TStringValue", VESK_FIELD(inner));
VESK_RECORD(TString, "TString", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(elements), VESK_FIELD(flags));
// `TStringFlags` has the same bit layout as `FStringFlags`, but its tag makes it a separate type,
// which needs its own table.
VESK_FLAGS_RECORD(TStringFlags);
// For `{x!r:>{w}}` the conversion is `Repr`, there is no debug text, and the format specification
// holds the literal ">" followed by a nested interpolation of `w`.
VESK_RECORD(InterpolatedElement, "InterpolatedElement", VESK_FIELD(range), VESK_FIELD(node_index),
            VESK_FIELD(expression), VESK_FIELD(debug_text), VESK_FIELD(conversion), VESK_FIELD(format_spec));
VESK_RECORD(InterpolatedStringLiteralElement, "InterpolatedStringLiteralElement", VESK_FIELD(range),
            VESK_FIELD(node_index), VESK_FIELD(value));
// The elements are of the same type as those of the enclosing string, so walking this table can
// lead back to `InterpolatedElement`.
VESK_RECORD(InterpolatedStringFormatSpec, "InterpolatedStringFormatSpec", VESK_FIELD(range), VESK_FIELD(node_index),
            VESK_FIELD(elements));
// The three slices replace the private text and offsets and lose nothing: joined they give the
// text, and the lengths of the first two give both offsets.
VESK_RECORD(DebugText, "DebugText", VESK_COMPUTED(&DebugText::leading, "leading"),
            VESK_COMPUTED(&DebugText::expression, "expression"), VESK_COMPUTED(&DebugText::trailing, "trailing"));

#undef VESK_FLAGS_RECORD

// Modules, statements and their companions.
VESK_RECORD(ModModule, "ModModule", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(body));
VESK_RECORD(ModExpression, "ModExpression", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(body));
// `async def` shares this record with `def`; `is_async` is what tells them apart.
VESK_RECORD(StmtFunctionDef, "StmtFunctionDef", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(is_async),
            VESK_FIELD(decorator_list), VESK_FIELD(name), VESK_FIELD(type_params), VESK_FIELD(parameters),
            VESK_FIELD(returns), VESK_FIELD(body));
// The bases use the same `Arguments` record as a call: `class A(B, metaclass=M)` has `B` in `args`
// and `metaclass` in `keywords`.
VESK_RECORD(StmtClassDef, "StmtClassDef", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(decorator_list),
            VESK_FIELD(name), VESK_FIELD(type_params), VESK_FIELD(arguments), VESK_FIELD(body));
VESK_RECORD(StmtReturn, "StmtReturn", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
VESK_RECORD(StmtDelete, "StmtDelete", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(targets));
VESK_RECORD(StmtTypeAlias, "StmtTypeAlias", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(name),
            VESK_FIELD(type_params), VESK_FIELD(value));
// A chained assignment is one statement: `a = b = 1` has the targets `a` and `b` and the single
// value `1`.
VESK_RECORD(StmtAssign, "StmtAssign", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(targets),
            VESK_FIELD(value));
VESK_RECORD(StmtAugAssign, "StmtAugAssign", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(target),
            VESK_FIELD(op), VESK_FIELD(value));
// Python calls an annotated target simple when it is a bare name, so `x: int` is simple and `(x):
// int` is not.
VESK_RECORD(StmtAnnAssign, "StmtAnnAssign", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(target),
            VESK_FIELD(annotation), VESK_FIELD(value), VESK_FIELD(simple));
// `orelse` is the `else` block of the loop, which Python runs when the loop ends without `break`.
VESK_RECORD(StmtFor, "StmtFor", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(is_async), VESK_FIELD(target),
            VESK_FIELD(iter), VESK_FIELD(body), VESK_FIELD(orelse));
VESK_RECORD(StmtWhile, "StmtWhile", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(test), VESK_FIELD(body),
            VESK_FIELD(orelse));
// The further branches form a flat list and not nested statements: `if a`, `elif b`, `else` is one
// record with two clauses.
VESK_RECORD(StmtIf, "StmtIf", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(test), VESK_FIELD(body),
            VESK_FIELD(elif_else_clauses));
VESK_RECORD(StmtWith, "StmtWith", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(is_async), VESK_FIELD(items),
            VESK_FIELD(body));
VESK_RECORD(StmtMatch, "StmtMatch", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(subject),
            VESK_FIELD(cases));
VESK_RECORD(StmtRaise, "StmtRaise", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(exc), VESK_FIELD(cause));
// `is_star` separates `except*` from plain `except`; the handlers use the same record in both
// cases.
VESK_RECORD(StmtTry, "StmtTry", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(body), VESK_FIELD(handlers),
            VESK_FIELD(orelse), VESK_FIELD(finalbody), VESK_FIELD(is_star));
VESK_RECORD(StmtAssert, "StmtAssert", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(test), VESK_FIELD(msg));
VESK_RECORD(StmtImport, "StmtImport", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(names),
            VESK_FIELD(is_lazy));
// `level` counts the leading dots: `from ..a import b` has level 2 and module `a`, while `from .
// import b` has level 1 and names no module.
VESK_RECORD(StmtImportFrom, "StmtImportFrom", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(module),
            VESK_FIELD(names), VESK_FIELD(level), VESK_FIELD(is_lazy));
VESK_RECORD(StmtGlobal, "StmtGlobal", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(names));
VESK_RECORD(StmtNonlocal, "StmtNonlocal", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(names));
VESK_RECORD(StmtExpr, "StmtExpr", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
VESK_RECORD(StmtPass, "StmtPass", VESK_FIELD(node_index), VESK_FIELD(range));
VESK_RECORD(StmtBreak, "StmtBreak", VESK_FIELD(node_index), VESK_FIELD(range));
VESK_RECORD(StmtContinue, "StmtContinue", VESK_FIELD(node_index), VESK_FIELD(range));
// The same fields as in `ExprIpyEscapeCommand`, but a type of its own because the command stands
// as a whole statement.
VESK_RECORD(StmtIpyEscapeCommand, "StmtIpyEscapeCommand", VESK_FIELD(node_index), VESK_FIELD(range),
            VESK_FIELD(kind), VESK_FIELD(value));
VESK_RECORD(ExceptHandler, "ExceptHandler", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(type),
            VESK_FIELD(name), VESK_FIELD(body));
// An `elif` clause has a test to compare, an `else` clause has none.
VESK_RECORD(ElifElseClause, "ElifElseClause", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(test),
            VESK_FIELD(body));
// `with a as b, c:` gives two items, and only the first has `optional_vars`.
VESK_RECORD(WithItem, "WithItem", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(context_expr),
            VESK_FIELD(optional_vars));
VESK_RECORD(MatchCase, "MatchCase", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(pattern),
            VESK_FIELD(guard), VESK_FIELD(body));
VESK_RECORD(Decorator, "Decorator", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(expression));
// For `import a.b as c` the name is the whole dotted `a.b` and `asname` is `c`.
VESK_RECORD(Alias, "Alias", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(name), VESK_FIELD(asname));
VESK_RECORD(TypeParams, "TypeParams", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(type_params));
// Only this kind of type parameter has a `bound`: Python's grammar allows `T: int`, but no bound
// on `*Ts` or `**P`.
VESK_RECORD(TypeParamTypeVar, "TypeParamTypeVar", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(name),
            VESK_FIELD(bound), VESK_FIELD_AS(default_, "default"));
VESK_RECORD(TypeParamTypeVarTuple, "TypeParamTypeVarTuple", VESK_FIELD(node_index), VESK_FIELD(range),
            VESK_FIELD(name), VESK_FIELD_AS(default_, "default"));
VESK_RECORD(TypeParamParamSpec, "TypeParamParamSpec", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(name),
            VESK_FIELD_AS(default_, "default"));
VESK_RECORD(PatternMatchValue, "PatternMatchValue", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(value));
// Python matches `None`, `True` and `False` by identity, not equality, so they have a pattern
// record apart from `PatternMatchValue`.
VESK_RECORD(PatternMatchSingleton, "PatternMatchSingleton", VESK_FIELD(node_index), VESK_FIELD(range),
            VESK_FIELD(value));
VESK_RECORD(PatternMatchSequence, "PatternMatchSequence", VESK_FIELD(node_index), VESK_FIELD(range),
            VESK_FIELD(patterns));
// `keys` and `patterns` run in parallel, key i with pattern i; `rest` is the name after `**`.
VESK_RECORD(PatternMatchMapping, "PatternMatchMapping", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(keys),
            VESK_FIELD(patterns), VESK_FIELD(rest));
VESK_RECORD(PatternMatchClass, "PatternMatchClass", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(cls),
            VESK_FIELD(arguments));
VESK_RECORD(PatternMatchStar, "PatternMatchStar", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(name));
// Three forms share this record: `p as x` has a pattern and a name, a bare `x` only the name, and
// `_` neither.
VESK_RECORD(PatternMatchAs, "PatternMatchAs", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(pattern),
            VESK_FIELD(name));
VESK_RECORD(PatternMatchOr, "PatternMatchOr", VESK_FIELD(node_index), VESK_FIELD(range), VESK_FIELD(patterns));
// This is not the `Arguments` record of calls and classes, because it holds patterns where that
// one holds expressions.
VESK_RECORD(PatternArguments, "PatternArguments", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(patterns),
            VESK_FIELD(keywords));
// For `Point(x=0)` the `attr` is `x` and the pattern is `0`.
VESK_RECORD(PatternKeyword, "PatternKeyword", VESK_FIELD(range), VESK_FIELD(node_index), VESK_FIELD(attr),
            VESK_FIELD(pattern));

}  // namespace detail
}  // namespace vesk
