// What stands inside the brackets of comprehensions and dicts and between
// the keywords of a conditional expression: the `for` clauses with their
// conditions and the comments between their keywords, the items of a dict,
// the body of a dict comprehension, and the branches of a conditional
// expression, whose `else` branch continues the same chain when it is itself
// a conditional expression.
#pragma once

#include <span>

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/expression/expr_if.h"

namespace vesk {

/// The separator between a keyword and the expression `e` after it: a
/// space, or a space-or-break line when `e` has leading comments (unless
/// `check_parentheses` is set and the source parenthesizes `e`).
FormatResult gap_after_keyword(PyFormatter& f, const PyExpr& e, bool check_parentheses);

/// One clause, `[async] for target in iter [if cond]...`, between its
/// leading and trailing comments.
FormatResult format_comprehension(PyFormatter& f, const Comprehension& comprehension);

/// Every clause of a comprehension, separated by space-or-break lines.
FormatResult comprehension_clauses(PyFormatter& f, std::span<const Comprehension> clauses);

/// The conditions of a clause, each `if cond`, separated by space-or-break
/// lines; `comments` are the clause's dangling comments after its iterable,
/// in source order, which go before or after the `if` they precede.
FormatResult format_comprehension_ifs(PyFormatter& f, std::span<const SourceComment> comments,
                                      std::span<const PyExpr> conditions);

/// The items of the non-empty `dict`, comma-separated; `dangling` are the
/// dict's dangling comments not yet written, each written after the colon
/// of the item it stands in.
FormatResult dict_items_body(PyFormatter& f, const ExprDict& dict, std::span<const SourceComment> dangling);

/// `key: value` (or `**value`) and the clauses of `comprehension`; `dangling`
/// are its dangling comments after the opening brace, written after the
/// colon.
FormatResult dict_comprehension_body(PyFormatter& f, const ExprDictComp& comprehension,
                                     std::span<const SourceComment> dangling);

/// `body if test else orelse` with the breaks before `if` and `else` that
/// take effect only inside parentheses.
FormatResult format_conditional_branches(PyFormatter& f, const ExprIf& conditional);

/// The `else` branch: a conditional expression without source parentheses
/// continues the chain (`Nested`); anything else is a group of its own.
FormatResult format_else_branch(PyFormatter& f, const PyExpr& orelse);

/// The conditional expression between its leading and trailing comments,
/// written with `layout`. Counts one level of expression nesting.
FormatResult format_nested_conditional(PyFormatter& f, const ExprIf& conditional, ConditionalLayout layout);

}  // namespace vesk
