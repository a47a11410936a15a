// Structural equality of syntax trees: two nodes are equal when they agree in
// every field, ranges and node indices included, so equal nodes stand at the
// same place of sources that were numbered alike. (Equality that ignores
// ranges, indices, contexts and the spelling of literals is the comparable
// form, comparable.h.)
//
// Fields compare by type: node indices by their stored values; texts by
// their bytes; integers small with small and big with big; floats (and the
// parts of complex numbers) as IEEE doubles, so a NaN equals nothing, not
// even itself, and 0.0 equals -0.0; flags by their bits; optional values,
// lists, unions and nested records field by field. The walk keeps its own
// stack, so no depth of nesting reaches the C stack, and it returns at the
// first difference it meets.
//
// The only stop is a node index stored as 0, which no valid tree holds:
// comparing it stops with "value stored was a valid `NodeIndex`". Two unset
// indices are equal.
#pragma once

#include "vesk_python_ast/mod.h"

namespace vesk {

/// Whether two node indices hold the same stored value (both unset counts).
/// Stops when either stored value is 0.
bool node_index_eq(const NodeIndex& a, const NodeIndex& b);

/// Whether two expressions are of one kind with equal records.
bool expr_eq(const PyExpr& a, const PyExpr& b);
/// Whether two statements are of one kind with equal records.
bool stmt_eq(const PyStmt& a, const PyStmt& b);
/// Whether two patterns are of one kind with equal records.
bool pattern_eq(const Pattern& a, const Pattern& b);

/// Equality of any other record of the tree, by the same rules: R is a module,
/// statement, pattern or expression record, TypeParam, Identifier,
/// Parameters, Parameter, ParameterWithDefault, Arguments, Keyword,
/// Comprehension, DictItem, a literal value, part or element,
/// InterpolatedElement, InterpolatedStringFormatSpec, ExceptHandler,
/// ElifElseClause, WithItem, MatchCase, Decorator, Alias, TypeParams,
/// PatternArguments or PatternKeyword.
template <class R>
bool record_eq(const R& a, const R& b);

}  // namespace vesk
