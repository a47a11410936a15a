// Node references: construction from the unions, ranges, the last child of a
// final body and parameters in source order.
#include "vesk_python_ast/node_ref.h"

namespace vesk {
namespace {

// Maps a union's own kind number onto NodeKind by adding it to the first NodeKind of that family.
// With StmtFunctionDef at 2, statement kind 5 gives 7, StmtAssign. This holds only while a union
// lists its records in the same order as the matching run of NodeKind; a reordering on one side
// would pair a pointer with the wrong record type.
constexpr NodeKind offset_kind(NodeKind first, uint8_t kind) {
  return static_cast<NodeKind>(static_cast<uint8_t>(first) + kind);
}

// The last statement of a body, or no node.
NodeRef last_of(const ThinList<PyStmt>& body) {
  if (const PyStmt* last = body.last()) return NodeRef(*last);
  return NodeRef();
}

}  // namespace

NodeRef::NodeRef(const PyExpr& expr) : NodeRef(expr_as_node(expr)) {}

// The pointer stored is the record's, not the union's, because `as`, `get_if` and `visit_node`
// cast it straight to the record type that the kind names.
NodeRef::NodeRef(const PyStmt& stmt)
    : kind_(offset_kind(NodeKind::StmtFunctionDef, static_cast<uint8_t>(stmt.kind()))), ptr_(stmt.record()) {}

NodeRef::NodeRef(const Pattern& pattern)
    : kind_(offset_kind(NodeKind::PatternMatchValue, static_cast<uint8_t>(pattern.kind()))), ptr_(pattern.record()) {}

NodeRef::NodeRef(const TypeParam& type_param)
    : kind_(offset_kind(NodeKind::TypeParamTypeVar, static_cast<uint8_t>(type_param.kind()))),
      ptr_(type_param.record()) {}

NodeRef::NodeRef(const PyMod& mod)
    : kind_(offset_kind(NodeKind::ModModule, static_cast<uint8_t>(mod.kind()))), ptr_(mod.record()) {}

std::pair<ExprKind, const void*> expr_kind_and_node(const PyExpr& expr) { return {expr.kind(), expr.record()}; }

NodeRef expr_as_node(const PyExpr& expr) {
  return NodeRef(offset_kind(NodeKind::ExprBoolOp, static_cast<uint8_t>(expr.kind())), expr.record());
}

std::string_view debug_name(NodeKind kind) {
  // Indexed by the numeric value of NodeKind, so the entries must stay in enum order, with "None"
  // last at 94.
  static constexpr std::string_view kNames[] = {
      "ModModule", "ModExpression", "StmtFunctionDef", "StmtClassDef", "StmtReturn", "StmtDelete", "StmtTypeAlias",
      "StmtAssign", "StmtAugAssign", "StmtAnnAssign", "StmtFor", "StmtWhile", "StmtIf", "StmtWith", "StmtMatch",
      "StmtRaise", "StmtTry", "StmtAssert", "StmtImport", "StmtImportFrom", "StmtGlobal", "StmtNonlocal", "StmtExpr",
      "StmtPass", "StmtBreak", "StmtContinue", "StmtIpyEscapeCommand", "ExprBoolOp", "ExprNamed", "ExprBinOp",
      "ExprUnaryOp", "ExprLambda", "ExprIf", "ExprDict", "ExprSet", "ExprListComp", "ExprSetComp", "ExprDictComp",
      "ExprGenerator", "ExprAwait", "ExprYield", "ExprYieldFrom", "ExprCompare", "ExprCall", "ExprFString",
      "ExprTString", "ExprStringLiteral", "ExprBytesLiteral", "ExprNumberLiteral", "ExprBooleanLiteral",
      "ExprNoneLiteral", "ExprEllipsisLiteral", "ExprAttribute", "ExprSubscript", "ExprStarred", "ExprName",
      "ExprList", "ExprTuple", "ExprSlice", "ExprIpyEscapeCommand", "ExceptHandler", "InterpolatedElement",
      "InterpolatedStringLiteralElement", "PatternMatchValue", "PatternMatchSingleton", "PatternMatchSequence",
      "PatternMatchMapping", "PatternMatchClass", "PatternMatchStar", "PatternMatchAs", "PatternMatchOr",
      "TypeParamTypeVar", "TypeParamTypeVarTuple", "TypeParamParamSpec", "InterpolatedStringFormatSpec",
      "PatternArguments", "PatternKeyword", "Comprehension", "Arguments", "Parameters", "Parameter",
      "ParameterWithDefault", "Keyword", "Alias", "WithItem", "MatchCase", "Decorator", "ElifElseClause",
      "TypeParams", "FString", "TString", "StringLiteral", "BytesLiteral", "Identifier", "None"};
  // Catches a missing or surplus name, but not two names in swapped places.
  static_assert(std::size(kNames) == kNodeKindCount + 1);
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kNames) ? kNames[index] : std::string_view("None");
}

TextRange node_range(NodeRef node) {
  // One generic lambda serves all kinds, so each record type in NodeTypes must have a `range`
  // field of the same type.
  return visit_node(node, [](const auto& record) { return record.range; });
}

NodeRef last_child_in_body(NodeRef node) {
  switch (node.kind()) {
    case NodeKind::StmtFunctionDef:
      return last_of(node.as<StmtFunctionDef>().body);
    case NodeKind::StmtClassDef:
      return last_of(node.as<StmtClassDef>().body);
    case NodeKind::StmtWith:
      return last_of(node.as<StmtWith>().body);
    case NodeKind::StmtFor: {
      const auto& stmt = node.as<StmtFor>();
      // An `else` block follows the loop body in the source, so when present it is the one that
      // ends the statement.
      return last_of(stmt.orelse.empty() ? stmt.body : stmt.orelse);
    }
    case NodeKind::StmtWhile: {
      const auto& stmt = node.as<StmtWhile>();
      return last_of(stmt.orelse.empty() ? stmt.body : stmt.orelse);
    }
    case NodeKind::StmtIf: {
      const auto& stmt = node.as<StmtIf>();
      // Once a clause exists its body decides alone: if that body is empty the result is no node,
      // without falling back to the `if` body.
      if (const ElifElseClause* clause = stmt.elif_else_clauses.last()) return last_of(clause->body);
      return last_of(stmt.body);
    }
    case NodeKind::StmtMatch: {
      // Yields the case itself rather than its last statement; calling again with that case
      // descends into its body.
      if (const MatchCase* last = node.as<StmtMatch>().cases.last()) return NodeRef(*last);
      return NodeRef();
    }
    case NodeKind::StmtTry: {
      const auto& stmt = node.as<StmtTry>();
      // Tested from the last possible part of a `try` to the first, so the first non-empty one is
      // the part that ends it.
      if (!stmt.finalbody.empty()) return last_of(stmt.finalbody);
      if (!stmt.orelse.empty()) return last_of(stmt.orelse);
      if (const ExceptHandler* last = stmt.handlers.last()) return NodeRef(*last);
      return last_of(stmt.body);
    }
    case NodeKind::ExceptHandler:
      return last_of(node.as<ExceptHandler>().body);
    case NodeKind::MatchCase:
      return last_of(node.as<MatchCase>().body);
    case NodeKind::ElifElseClause:
      return last_of(node.as<ElifElseClause>().body);
    default:
      return NodeRef();
  }
}

// Keeps a reference to `parameters` and pointers into it, so the list must outlive this object.
ParametersInSourceOrder::ParametersInSourceOrder(const Parameters& parameters) : parameters_(parameters) {
  const Parameter* vararg = parameters.vararg.get();
  const Parameter* kwarg = parameters.kwarg.get();
  // An absent parameter gets the largest offset and so sorts last. With only `**kwargs` present
  // the swap moves it to slot 0, which matters because `next` never steps past a null slot.
  auto start = [](const Parameter* p) { return p ? p->range.start() : TextSize{0xFFFFFFFF}; };
  if (start(kwarg) < start(vararg)) std::swap(vararg, kwarg);
  variadics_[0] = vararg;
  variadics_[1] = kwarg;
}

// Merges two ordered sequences, the three lists read end to end and the variadics, by taking
// whichever head starts first. For `def f(a, *args, b)` it yields `a`, then `*args` because it
// starts before `b`, then `b`.
std::optional<AnyParameterRef> ParametersInSourceOrder::next() {
  const ThinList<ParameterWithDefault>* lists[] = {&parameters_.posonlyargs, &parameters_.args,
                                                   &parameters_.kwonlyargs};
  // A loop rather than a single test, since several lists in a row may be empty.
  while (list_ < 3 && position_ >= lists[list_]->size()) {
    ++list_;
    position_ = 0;
  }
  const ParameterWithDefault* candidate = list_ < 3 ? &(*lists[list_])[position_] : nullptr;
  const Parameter* variadic = next_variadic_ < 2 ? variadics_[next_variadic_] : nullptr;
  // When the variadic wins, `position_` stays put, so the same candidate is compared again on the
  // next call.
  if (variadic && (!candidate || variadic->range.start() < candidate->range.start())) {
    ++next_variadic_;
    return AnyParameterRef(*variadic);
  }
  // Reached with both sequences used up; nothing advances here, so further calls also return
  // nullopt.
  if (!candidate) return std::nullopt;
  ++position_;
  return AnyParameterRef(*candidate);
}

}  // namespace vesk
