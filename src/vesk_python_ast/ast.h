// The Python syntax tree: everything the parser builds and its readers use.
//
// Overview
//   Roots        PyMod = ModModule {body} | ModExpression {body}      (mod.h)
//   Statements   PyStmt: 25 kinds, records StmtFunctionDef ... StmtIpyEscapeCommand,
//                with ExceptHandler, ElifElseClause, WithItem, MatchCase, Decorator,
//                Alias, TypeParams and TypeParam                          (stmt.h)
//   Patterns     Pattern: 8 kinds, PatternMatchValue ... PatternMatchOr, with
//                PatternArguments and PatternKeyword                      (pattern.h)
//   Expressions  PyExpr: 33 kinds, ExprBoolOp ... ExprIpyEscapeCommand, with
//                Identifier, Parameters, Parameter, ParameterWithDefault,
//                Arguments, Keyword, Comprehension, DictItem, Int, operators (expr.h)
//   Literals     StringLiteralValue, BytesLiteralValue, FStringValue, TStringValue,
//                their parts, flags and interpolated elements       (string_value.h)
//   Identity     NodeIndex (node_index.h); NodeRef with node_range,
//                last_child_in_body, parameters_in_source_order (node_ref.h);
//                append_child_nodes for source-order walks      (source_order.h)
//   Helpers      string parts, prefixes, token-flag conversions, int_from_str_radix
//                (literal_helpers.h); tokens_in_range, parentheses_around_expr,
//                collect_comment_and_paren_ranges, min_own_line_comment_indentation
//                (token_helpers.h); token kinds and flags (token.h)
//   Walks        expr_eq, stmt_eq, pattern_eq, record_eq (equality.h);
//                deep_copy (deep_copy.h); debug_text, write_debug
//                (debug_text.h); comparable_expr_from, comparable_expr_eq,
//                comparable_expr_debug (comparable.h). None recurses on the
//                depth of the tree.
//
// Ownership
//   A tree owns every node exclusively. A single child is a Box<T> (OptBox<T> when
//   optional) in its own allocation; every list is a ThinList<T>, one pointer to
//   one block, with all empty lists sharing a static header. The unions (PyExpr,
//   PyStmt, Pattern, TypeParam, PyMod) hold their record in place. Nodes move but
//   never copy; releasing a tree of any depth runs in a loop (release.h). Texts
//   are owned: Name (identifiers; long ones shared between copies) and Text
//   (literal contents) keep up to 16 bytes inline (compact_text.h).
//
// Building (for the parser)
//   Records are aggregates; `node_index` defaults to unset:
//     PyExpr call = ExprCall{.range = r, .func = std::move(callee),
//                            .arguments = Arguments{.range = ar, .args = std::move(args)}};
//     ThinList<PyExpr> elts;  elts.push_back(std::move(e));
//     PyStmt stmt = StmtExpr{.range = r, .value = std::move(call)};
//   A record converts to its union, and a record or union to Box<...>.
//
// Reading
//   expr.kind(), expr.get_if<ExprName>(), expr.as<ExprCall>(), expr.visit(f),
//   expr.range(), expr.node_index(); NodeRef(expr) for code that handles any node.
#pragma once

#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/deep_copy.h"
#include "vesk_python_ast/equality.h"
#include "vesk_python_ast/expr.h"
#include "vesk_python_ast/literal_helpers.h"
#include "vesk_python_ast/mod.h"
#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/pattern.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_python_ast/stmt.h"
#include "vesk_python_ast/token.h"
#include "vesk_python_ast/token_helpers.h"
