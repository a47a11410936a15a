// Python statements: PyStmt with its 25 kinds, their records, the companion
// records that occur only inside statements (except handlers, elif/else
// clauses, with items, match cases, decorators, import aliases) and type
// parameters.
//
// Statement and type-parameter records start with `node_index` then `range`;
// companion records start with `range` then `node_index`. Fields are listed in
// source order. Bodies are ThinList<PyStmt>: an empty body allocates nothing.
// Child expressions are boxed, except the optional test of an elif/else
// clause, the context expression of a with item and the expression of a
// decorator, which are held in place (as is the pattern of a match case).
#pragma once

#include <cstdint>
#include <optional>

#include "vesk_python_ast/expr.h"
#include "vesk_python_ast/pattern.h"

namespace vesk {

class PyStmt;
class TypeParam;

/// A plain type variable `T`, `T: bound` or `T = default`.
struct TypeParamTypeVar {
  NodeIndex node_index;
  TextRange range;
  Identifier name;
  OptBox<PyExpr> bound;
  OptBox<PyExpr> default_;
};

/// A variadic type variable `*Ts`.
struct TypeParamTypeVarTuple {
  NodeIndex node_index;
  TextRange range;
  Identifier name;
  OptBox<PyExpr> default_;
};

/// A parameter specification `**P`.
struct TypeParamParamSpec {
  NodeIndex node_index;
  TextRange range;
  Identifier name;
  OptBox<PyExpr> default_;
};

enum class TypeParamKind : uint8_t { TypeVar, TypeVarTuple, ParamSpec };

using TypeParamUnion = NodeUnion<TypeParamKind, TypeParamTypeVar, TypeParamTypeVarTuple, TypeParamParamSpec>;

/// One type parameter: the record of its kind, held in place (see PyExpr).
class TypeParam : public TypeParamUnion {
 public:
  using TypeParamUnion::TypeParamUnion;
  using TypeParamUnion::operator=;
};

/// A bracketed type-parameter list `[T, *Ts, **P]`.
struct TypeParams {
  TextRange range;
  NodeIndex node_index;
  ThinList<TypeParam> type_params;
};

/// One `except` clause; no `type` for a bare `except`, `name` after `as`.
struct ExceptHandler {
  TextRange range;
  NodeIndex node_index;
  OptBox<PyExpr> type;
  std::optional<Identifier> name;
  ThinList<PyStmt> body;
};

/// An `elif` clause (with `test`) or the `else` clause (without).
struct ElifElseClause {
  TextRange range;
  NodeIndex node_index;
  std::optional<PyExpr> test;
  ThinList<PyStmt> body;
};

/// One item of a `with` statement; `optional_vars` is the target after `as`.
struct WithItem {
  TextRange range;
  NodeIndex node_index;
  PyExpr context_expr;
  OptBox<PyExpr> optional_vars;
};

/// One `case` block; `guard` is its `if` condition.
struct MatchCase {
  TextRange range;
  NodeIndex node_index;
  Pattern pattern;
  OptBox<PyExpr> guard;
  ThinList<PyStmt> body;
};

/// One decorator line.
struct Decorator {
  TextRange range;
  NodeIndex node_index;
  PyExpr expression;
};

/// One imported name. A dotted module path is one identifier, dots included;
/// a star import is one alias named `*`.
struct Alias {
  TextRange range;
  NodeIndex node_index;
  Identifier name;
  std::optional<Identifier> asname;
};

struct StmtFunctionDef {
  NodeIndex node_index;
  TextRange range;
  bool is_async = false;
  ThinList<Decorator> decorator_list;
  Identifier name;
  OptBox<TypeParams> type_params;
  Box<Parameters> parameters;
  /// The return annotation.
  OptBox<PyExpr> returns;
  ThinList<PyStmt> body;
};

struct StmtClassDef {
  NodeIndex node_index;
  TextRange range;
  ThinList<Decorator> decorator_list;
  Identifier name;
  OptBox<TypeParams> type_params;
  /// Absent when the class has no parenthesised base list.
  OptBox<Arguments> arguments;
  ThinList<PyStmt> body;
};

struct StmtReturn {
  NodeIndex node_index;
  TextRange range;
  OptBox<PyExpr> value;
};

struct StmtDelete {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyExpr> targets;
};

/// `type name[type_params] = value`.
struct StmtTypeAlias {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> name;
  OptBox<TypeParams> type_params;
  Box<PyExpr> value;
};

/// `targets[0] = targets[1] = ... = value` (one target per `=`).
struct StmtAssign {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyExpr> targets;
  Box<PyExpr> value;
};

struct StmtAugAssign {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> target;
  BinaryOperator op;
  Box<PyExpr> value;
};

struct StmtAnnAssign {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> target;
  Box<PyExpr> annotation;
  OptBox<PyExpr> value;
  /// The target is a name not enclosed in parentheses.
  bool simple = false;
};

struct StmtFor {
  NodeIndex node_index;
  TextRange range;
  bool is_async = false;
  Box<PyExpr> target;
  Box<PyExpr> iter;
  ThinList<PyStmt> body;
  ThinList<PyStmt> orelse;
};

struct StmtWhile {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> test;
  ThinList<PyStmt> body;
  ThinList<PyStmt> orelse;
};

/// `if test: body`, then one clause per `elif` and `else`, in source order.
struct StmtIf {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> test;
  ThinList<PyStmt> body;
  ThinList<ElifElseClause> elif_else_clauses;
};

struct StmtWith {
  NodeIndex node_index;
  TextRange range;
  bool is_async = false;
  ThinList<WithItem> items;
  ThinList<PyStmt> body;
};

struct StmtMatch {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> subject;
  ThinList<MatchCase> cases;
};

/// `raise exc from cause`.
struct StmtRaise {
  NodeIndex node_index;
  TextRange range;
  OptBox<PyExpr> exc;
  OptBox<PyExpr> cause;
};

struct StmtTry {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyStmt> body;
  ThinList<ExceptHandler> handlers;
  ThinList<PyStmt> orelse;
  ThinList<PyStmt> finalbody;
  /// The handlers are written `except*`.
  bool is_star = false;
};

struct StmtAssert {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> test;
  OptBox<PyExpr> msg;
};

struct StmtImport {
  NodeIndex node_index;
  TextRange range;
  ThinList<Alias> names;
  /// The statement begins with the soft keyword `lazy`.
  bool is_lazy = false;
};

struct StmtImportFrom {
  NodeIndex node_index;
  TextRange range;
  /// Absent for a path of dots only.
  std::optional<Identifier> module;
  ThinList<Alias> names;
  /// The number of leading dots (0 for an absolute import).
  uint32_t level = 0;
  bool is_lazy = false;
};

struct StmtGlobal {
  NodeIndex node_index;
  TextRange range;
  ThinList<Identifier> names;
};

struct StmtNonlocal {
  NodeIndex node_index;
  TextRange range;
  ThinList<Identifier> names;
};

/// An expression statement.
struct StmtExpr {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> value;
};

struct StmtPass {
  NodeIndex node_index;
  TextRange range;
};

struct StmtBreak {
  NodeIndex node_index;
  TextRange range;
};

struct StmtContinue {
  NodeIndex node_index;
  TextRange range;
};

struct StmtIpyEscapeCommand {
  NodeIndex node_index;
  TextRange range;
  IpyEscapeKind kind;
  Text value;
};

enum class StmtKind : uint8_t {
  FunctionDef,
  ClassDef,
  Return,
  Delete,
  TypeAlias,
  Assign,
  AugAssign,
  AnnAssign,
  For,
  While,
  If,
  With,
  Match,
  Raise,
  Try,
  Assert,
  Import,
  ImportFrom,
  Global,
  Nonlocal,
  Expr,
  Pass,
  Break,
  Continue,
  IpyEscapeCommand,
};
inline constexpr int kStmtKindCount = 25;

using PyStmtUnion =
    NodeUnion<StmtKind, StmtFunctionDef, StmtClassDef, StmtReturn, StmtDelete, StmtTypeAlias, StmtAssign,
                StmtAugAssign, StmtAnnAssign, StmtFor, StmtWhile, StmtIf, StmtWith, StmtMatch, StmtRaise, StmtTry,
                StmtAssert, StmtImport, StmtImportFrom, StmtGlobal, StmtNonlocal, StmtExpr, StmtPass, StmtBreak,
                StmtContinue, StmtIpyEscapeCommand>;

/// One statement: the record of its kind, held in place (see PyExpr).
class PyStmt : public PyStmtUnion {
 public:
  using PyStmtUnion::PyStmtUnion;
  using PyStmtUnion::operator=;
};

static_assert(PyStmt::kind_of<StmtIpyEscapeCommand> == StmtKind::IpyEscapeCommand);
static_assert(PyStmt::kKindCount == kStmtKindCount);

}  // namespace vesk
