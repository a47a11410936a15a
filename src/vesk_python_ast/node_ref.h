// NodeRef: a borrowed reference to a node of any kind, and the operations
// that work on nodes of many kinds (range, last child of a final body,
// parameters in source order).
//
// A reference is a kind number 0..93 and a pointer to the node's record (for
// an expression the record inside the PyExpr, e.g. the ExprName). Kind 94
// (`NodeKind::None`) means no node. Two references name the same node exactly
// when kind and pointer are equal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "vesk_python_ast/mod.h"
#include "vesk_python_ast/node_union.h"

namespace vesk {

enum class NodeKind : uint8_t {
  ModModule,
  ModExpression,
  StmtFunctionDef,
  StmtClassDef,
  StmtReturn,
  StmtDelete,
  StmtTypeAlias,
  StmtAssign,
  StmtAugAssign,
  StmtAnnAssign,
  StmtFor,
  StmtWhile,
  StmtIf,
  StmtWith,
  StmtMatch,
  StmtRaise,
  StmtTry,
  StmtAssert,
  StmtImport,
  StmtImportFrom,
  StmtGlobal,
  StmtNonlocal,
  StmtExpr,
  StmtPass,
  StmtBreak,
  StmtContinue,
  StmtIpyEscapeCommand,
  ExprBoolOp,
  ExprNamed,
  ExprBinOp,
  ExprUnaryOp,
  ExprLambda,
  ExprIf,
  ExprDict,
  ExprSet,
  ExprListComp,
  ExprSetComp,
  ExprDictComp,
  ExprGenerator,
  ExprAwait,
  ExprYield,
  ExprYieldFrom,
  ExprCompare,
  ExprCall,
  ExprFString,
  ExprTString,
  ExprStringLiteral,
  ExprBytesLiteral,
  ExprNumberLiteral,
  ExprBooleanLiteral,
  ExprNoneLiteral,
  ExprEllipsisLiteral,
  ExprAttribute,
  ExprSubscript,
  ExprStarred,
  ExprName,
  ExprList,
  ExprTuple,
  ExprSlice,
  ExprIpyEscapeCommand,
  ExceptHandler,
  InterpolatedElement,
  InterpolatedStringLiteralElement,
  PatternMatchValue,
  PatternMatchSingleton,
  PatternMatchSequence,
  PatternMatchMapping,
  PatternMatchClass,
  PatternMatchStar,
  PatternMatchAs,
  PatternMatchOr,
  TypeParamTypeVar,
  TypeParamTypeVarTuple,
  TypeParamParamSpec,
  InterpolatedStringFormatSpec,
  PatternArguments,
  PatternKeyword,
  Comprehension,
  Arguments,
  Parameters,
  Parameter,
  ParameterWithDefault,
  Keyword,
  Alias,
  WithItem,
  MatchCase,
  Decorator,
  ElifElseClause,
  TypeParams,
  FString,
  TString,
  StringLiteral,
  BytesLiteral,
  Identifier,
  None,
};

/// The record types of the node kinds, in kind order.
using NodeTypes = detail::TypeList<
    ModModule, ModExpression, StmtFunctionDef, StmtClassDef, StmtReturn, StmtDelete, StmtTypeAlias, StmtAssign,
    StmtAugAssign, StmtAnnAssign, StmtFor, StmtWhile, StmtIf, StmtWith, StmtMatch, StmtRaise, StmtTry, StmtAssert,
    StmtImport, StmtImportFrom, StmtGlobal, StmtNonlocal, StmtExpr, StmtPass, StmtBreak, StmtContinue,
    StmtIpyEscapeCommand, ExprBoolOp, ExprNamed, ExprBinOp, ExprUnaryOp, ExprLambda, ExprIf, ExprDict, ExprSet,
    ExprListComp, ExprSetComp, ExprDictComp, ExprGenerator, ExprAwait, ExprYield, ExprYieldFrom, ExprCompare,
    ExprCall, ExprFString, ExprTString, ExprStringLiteral, ExprBytesLiteral, ExprNumberLiteral, ExprBooleanLiteral,
    ExprNoneLiteral, ExprEllipsisLiteral, ExprAttribute, ExprSubscript, ExprStarred, ExprName, ExprList, ExprTuple,
    ExprSlice, ExprIpyEscapeCommand, ExceptHandler, InterpolatedElement, InterpolatedStringLiteralElement,
    PatternMatchValue, PatternMatchSingleton, PatternMatchSequence, PatternMatchMapping, PatternMatchClass,
    PatternMatchStar, PatternMatchAs, PatternMatchOr, TypeParamTypeVar, TypeParamTypeVarTuple, TypeParamParamSpec,
    InterpolatedStringFormatSpec, PatternArguments, PatternKeyword, Comprehension, Arguments, Parameters, Parameter,
    ParameterWithDefault, Keyword, Alias, WithItem, MatchCase, Decorator, ElifElseClause, TypeParams, FString,
    TString, StringLiteral, BytesLiteral, Identifier>;

inline constexpr int kNodeKindCount = 94;

namespace detail {
template <class T, class List>
struct NodeKindOf;
template <class T, class... Ts>
struct NodeKindOf<T, TypeList<Ts...>> {
  static constexpr size_t index = index_of<T, Ts...>();
  static constexpr bool is_node = index < sizeof...(Ts);
};
}  // namespace detail

/// Whether T is the record type of a node kind.
template <class T>
inline constexpr bool is_node_record = detail::NodeKindOf<T, NodeTypes>::is_node;
/// The node kind of record type T.
template <class T>
  requires is_node_record<T>
inline constexpr NodeKind node_kind_of = static_cast<NodeKind>(detail::NodeKindOf<T, NodeTypes>::index);

static_assert(node_kind_of<StmtFunctionDef> == NodeKind::StmtFunctionDef);
static_assert(node_kind_of<ExprBoolOp> == NodeKind::ExprBoolOp);
static_assert(static_cast<int>(NodeKind::ExprBoolOp) == 27);
static_assert(node_kind_of<ExceptHandler> == NodeKind::ExceptHandler);
static_assert(static_cast<int>(NodeKind::ExceptHandler) == 60);
static_assert(node_kind_of<PatternMatchValue> == NodeKind::PatternMatchValue);
static_assert(static_cast<int>(NodeKind::PatternMatchValue) == 63);
static_assert(node_kind_of<TypeParamTypeVar> == NodeKind::TypeParamTypeVar);
static_assert(node_kind_of<Identifier> == NodeKind::Identifier);
static_assert(static_cast<int>(NodeKind::Identifier) == 93);

/// A borrowed reference to one node, or to no node.
class NodeRef {
 public:
  /// No node.
  constexpr NodeRef() = default;
  /// The node `record`.
  template <class T>
    requires is_node_record<T>
  NodeRef(const T& record) : kind_(node_kind_of<T>), ptr_(&record) {}  // NOLINT(google-explicit-constructor)
  /// The record held by a union.
  NodeRef(const PyExpr& expr);          // NOLINT(google-explicit-constructor)
  NodeRef(const PyStmt& stmt);          // NOLINT(google-explicit-constructor)
  NodeRef(const Pattern& pattern);      // NOLINT(google-explicit-constructor)
  NodeRef(const TypeParam& type_param);  // NOLINT(google-explicit-constructor)
  NodeRef(const PyMod& mod);            // NOLINT(google-explicit-constructor)

  NodeKind kind() const { return kind_; }
  const void* ptr() const { return ptr_; }
  bool is_none() const { return kind_ == NodeKind::None; }

  /// The record if it is of type T, else null.
  template <class T>
  const T* get_if() const {
    return kind_ == node_kind_of<T> ? static_cast<const T*>(ptr_) : nullptr;
  }
  /// The record of type T; stops when the node is of another kind.
  template <class T>
  const T& as() const {
    VESK_ASSERT(kind_ == node_kind_of<T>);
    return *static_cast<const T*>(ptr_);
  }

  friend bool operator==(NodeRef, NodeRef) = default;

 private:
  NodeRef(NodeKind kind, const void* ptr) : kind_(kind), ptr_(ptr) {}
  friend NodeRef expr_as_node(const PyExpr& expr);

  NodeKind kind_ = NodeKind::None;
  const void* ptr_ = nullptr;
};

/// Calls f(record) with the record a reference points at, as its own type.
/// Stops with "assertion failed: !node.is_none()" for no node.
template <class F>
decltype(auto) visit_node(NodeRef node, F&& f) {
  VESK_ASSERT(!node.is_none());
  return [&]<class... Ts>(detail::TypeList<Ts...>) -> decltype(auto) {
    using First = typename detail::FirstOf<Ts...>::type;
    using Result = decltype(f(std::declval<const First&>()));
    using Fn = Result (*)(F&, const void*);
    static constexpr Fn kTable[] = {[](F& fn, const void* p) -> Result { return fn(*static_cast<const Ts*>(p)); }...};
    return kTable[static_cast<size_t>(node.kind())](f, node.ptr());
  }(NodeTypes{});
}

/// The `range` of the node; stops for no node.
TextRange node_range(NodeRef node);

/// The name of a node kind, as the record type is named: "StmtAssign",
/// "ExprName", "Arguments", ...; "None" for no node.
std::string_view debug_name(NodeKind kind);

/// The expression kind and the address of the expression's record.
std::pair<ExprKind, const void*> expr_kind_and_node(const PyExpr& expr);
/// The reference to an expression: kind 27 plus its expression kind.
NodeRef expr_as_node(const PyExpr& expr);

/// For a compound node, its last child in the body that ends it: the last
/// statement of that body, or the last handler (`try` ending in its handlers)
/// or the last case (`match`). No node for any other kind, and when the body
/// chosen is empty.
NodeRef last_child_in_body(NodeRef node);

/// A parameter as `parameters_in_source_order` yields it: a `Parameter` (the
/// `*args` or `**kwargs` one) or a `ParameterWithDefault`.
class AnyParameterRef {
 public:
  explicit AnyParameterRef(const Parameter& variadic) : variadic_(&variadic) {}
  explicit AnyParameterRef(const ParameterWithDefault& parameter) : with_default_(&parameter) {}

  /// Null unless this is the variadic `*args` or `**kwargs` parameter.
  const Parameter* variadic() const { return variadic_; }
  /// Null for the variadic parameters.
  const ParameterWithDefault* with_default() const { return with_default_; }
  /// The parameter itself (for a ParameterWithDefault, its `parameter`).
  const Parameter& parameter() const { return variadic_ ? *variadic_ : with_default_->parameter; }
  TextRange range() const { return variadic_ ? variadic_->range : with_default_->range; }
  NodeRef as_node() const { return variadic_ ? NodeRef(*variadic_) : NodeRef(*with_default_); }

 private:
  const Parameter* variadic_ = nullptr;
  const ParameterWithDefault* with_default_ = nullptr;
};

/// Yields every parameter of a parameter list once, in the order of their
/// start offsets: positional-only, ordinary, then keyword-only parameters,
/// with `*args` and `**kwargs` placed where the source has them.
class ParametersInSourceOrder {
 public:
  explicit ParametersInSourceOrder(const Parameters& parameters);

  /// The next parameter, or nullopt at the end.
  std::optional<AnyParameterRef> next();

 private:
  const Parameters& parameters_;
  uint8_t list_ = 0;      // 0 posonlyargs, 1 args, 2 kwonlyargs, 3 done
  uint32_t position_ = 0;  // within that list
  // `*args` and `**kwargs` in start order, absent ones last; consumed front
  // to back.
  const Parameter* variadics_[2] = {nullptr, nullptr};
  uint8_t next_variadic_ = 0;
};

inline ParametersInSourceOrder parameters_in_source_order(const Parameters& parameters) {
  return ParametersInSourceOrder(parameters);
}

}  // namespace vesk
