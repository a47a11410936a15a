// Children of every node kind in source order.
#include "vesk_python_ast/source_order.h"

#include <algorithm>
#include <variant>

namespace vesk {
namespace {

// Lists the direct children of one syntax node. `append_child_nodes` gives a ChildCollector to
// `visit_node`, which calls the overload for the node's record type. That overload passes the
// fields to the private `add` helpers in source order, and these unwrap boxes, lists and variants
// until a NodeRef lands in the caller's vector. Nothing goes deeper than one level of nodes:
// grandchildren appear when their parent is passed in later. There is no catch-all overload, so a
// new node kind needs one here even if it has no children.
class ChildCollector {
 public:
  explicit ChildCollector(std::vector<NodeRef>& out) : out_(out) {}

  // Roots and statements.
  void operator()(const ModModule& n) { add(n.body); }
  void operator()(const ModExpression& n) { add(n.body); }
  // The Parameters record is appended even for `def f():`, since its box is not optional; the
  // single parameters come out when that record is visited. The name is an Identifier and is left
  // out.
  void operator()(const StmtFunctionDef& n) {
    add(n.decorator_list);
    add(n.type_params);
    add(*n.parameters);
    add(n.returns);
    add(n.body);
  }
  void operator()(const StmtClassDef& n) {
    add(n.decorator_list);
    add(n.type_params);
    add(n.arguments);
    add(n.body);
  }
  void operator()(const StmtReturn& n) { add(n.value); }
  void operator()(const StmtDelete& n) { add(n.targets); }
  // Unlike the name of a function or class, this name is a boxed expression, so it is appended as
  // a child.
  void operator()(const StmtTypeAlias& n) {
    add(n.name);
    add(n.type_params);
    add(n.value);
  }
  void operator()(const StmtAssign& n) {
    add(n.targets);
    add(n.value);
  }
  void operator()(const StmtAugAssign& n) {
    add(n.target);
    add(n.value);
  }
  void operator()(const StmtAnnAssign& n) {
    add(n.target);
    add(n.annotation);
    add(n.value);
  }
  void operator()(const StmtFor& n) {
    add(n.target);
    add(n.iter);
    add(n.body);
    add(n.orelse);
  }
  void operator()(const StmtWhile& n) {
    add(n.test);
    add(n.body);
    add(n.orelse);
  }
  // Each clause is appended as one node, so the tests and bodies of `elif` and `else` are not
  // direct children of the `if`.
  void operator()(const StmtIf& n) {
    add(n.test);
    add(n.body);
    add(n.elif_else_clauses);
  }
  void operator()(const StmtWith& n) {
    add(n.items);
    add(n.body);
  }
  void operator()(const StmtMatch& n) {
    add(n.subject);
    add(n.cases);
  }
  void operator()(const StmtRaise& n) {
    add(n.exc);
    add(n.cause);
  }
  void operator()(const StmtTry& n) {
    add(n.body);
    add(n.handlers);
    add(n.orelse);
    add(n.finalbody);
  }
  void operator()(const StmtAssert& n) {
    add(n.test);
    add(n.msg);
  }
  void operator()(const StmtImport& n) { add(n.names); }
  void operator()(const StmtImportFrom& n) { add(n.names); }
  void operator()(const StmtExpr& n) { add(n.value); }

  // Expressions.
  void operator()(const ExprBoolOp& n) { add(n.values); }
  void operator()(const ExprNamed& n) {
    add(n.target);
    add(n.value);
  }
  void operator()(const ExprBinOp& n) {
    add(n.left);
    add(n.right);
  }
  void operator()(const ExprUnaryOp& n) { add(n.operand); }
  void operator()(const ExprLambda& n) {
    add(n.parameters);
    add(n.body);
  }
  void operator()(const ExprIf& n) {
    add(n.body);
    add(n.test);
    add(n.orelse);
  }
  // A DictItem is not a node, so keys and values become children of the dict itself. An entry
  // without a key adds just its value: `{1: a, **b}` gives 1, a, b, so children can't be read back
  // as pairs.
  void operator()(const ExprDict& n) {
    for (const DictItem& item : n.items) {
      if (item.key) add(*item.key);
      add(item.value);
    }
  }
  void operator()(const ExprSet& n) { add(n.elts); }
  // The element comes first because it is written first, although Python evaluates the generators
  // before it.
  void operator()(const ExprListComp& n) {
    add(n.elt);
    add(n.generators);
  }
  void operator()(const ExprSetComp& n) {
    add(n.elt);
    add(n.generators);
  }
  void operator()(const ExprDictComp& n) {
    add(n.key);
    add(n.value);
    add(n.generators);
  }
  void operator()(const ExprGenerator& n) {
    add(n.elt);
    add(n.generators);
  }
  void operator()(const ExprAwait& n) { add(n.value); }
  void operator()(const ExprYield& n) { add(n.value); }
  void operator()(const ExprYieldFrom& n) { add(n.value); }
  void operator()(const ExprCompare& n) {
    add(n.left);
    add(n.comparators);
  }
  void operator()(const ExprCall& n) {
    add(n.func);
    add(n.arguments);
  }
  // A part is a variant, and the visit picks `add` by the type it holds. The parts are appended,
  // not the elements inside them.
  void operator()(const ExprFString& n) {
    for (const FStringPart& part : n.value.parts()) std::visit([this](const auto& p) { add(p); }, part);
  }
  // `parts()` yields a span rather than a ThinList, hence the direct call of `add_all`.
  void operator()(const ExprTString& n) { add_all(n.value.parts()); }
  void operator()(const ExprStringLiteral& n) { add_all(n.value.parts()); }
  void operator()(const ExprBytesLiteral& n) { add_all(n.value.parts()); }
  void operator()(const ExprAttribute& n) { add(n.value); }
  void operator()(const ExprSubscript& n) {
    add(n.value);
    add(n.slice);
  }
  void operator()(const ExprStarred& n) { add(n.value); }
  void operator()(const ExprList& n) { add(n.elts); }
  void operator()(const ExprTuple& n) { add(n.elts); }
  // Absent bounds leave no gap: `x[3:]` and `x[:3]` both give one child, so a caller that needs
  // the role must look at the record.
  void operator()(const ExprSlice& n) {
    add(n.lower);
    add(n.upper);
    add(n.step);
  }

  // Interpolated strings.
  void operator()(const FString& n) { add(n.elements); }
  void operator()(const TString& n) { add(n.elements); }
  void operator()(const InterpolatedElement& n) {
    add(n.expression);
    add(n.format_spec);
  }
  void operator()(const InterpolatedStringFormatSpec& n) { add(n.elements); }

  // Companions of statements.
  void operator()(const ExceptHandler& n) {
    add(n.type);
    add(n.body);
  }
  // The test is a `std::optional`, for which `add` has no overload, so it is unwrapped here. An
  // `else` clause adds just its body.
  void operator()(const ElifElseClause& n) {
    if (n.test) add(*n.test);
    add(n.body);
  }
  void operator()(const WithItem& n) {
    add(n.context_expr);
    add(n.optional_vars);
  }
  void operator()(const MatchCase& n) {
    add(n.pattern);
    add(n.guard);
    add(n.body);
  }
  void operator()(const Decorator& n) { add(n.expression); }
  void operator()(const TypeParams& n) { add(n.type_params); }
  void operator()(const TypeParamTypeVar& n) {
    add(n.bound);
    add(n.default_);
  }
  void operator()(const TypeParamTypeVarTuple& n) { add(n.default_); }
  void operator()(const TypeParamParamSpec& n) { add(n.default_); }

  // Companions of expressions.
  void operator()(const Arguments& n) {
    interleave_by_start(n.args, n.keywords, [](const Keyword& k) { return k.range.start(); },
                        [](const PyExpr& e) { return e.range().start(); });
  }
  void operator()(const Keyword& n) { add(n.value); }
  void operator()(const Comprehension& n) {
    add(n.target);
    add(n.iter);
    add(n.ifs);
  }
  void operator()(const Parameters& n) {
    ParametersInSourceOrder parameters(n);
    while (auto parameter = parameters.next()) out_.push_back(parameter->as_node());
  }
  void operator()(const Parameter& n) { add(n.annotation); }
  void operator()(const ParameterWithDefault& n) {
    add(n.parameter);
    add(n.default_);
  }

  // Patterns.
  void operator()(const PatternMatchValue& n) { add(n.value); }
  void operator()(const PatternMatchSequence& n) { add(n.patterns); }
  // The bound keeps both indexings in range if the lists differ in length. `rest` is an Identifier
  // and is not appended.
  void operator()(const PatternMatchMapping& n) {
    uint32_t pairs = std::min(n.keys.size(), n.patterns.size());
    for (uint32_t i = 0; i < pairs; ++i) {
      add(n.keys[i]);
      add(n.patterns[i]);
    }
  }
  void operator()(const PatternMatchClass& n) {
    add(n.cls);
    add(n.arguments);
  }
  void operator()(const PatternMatchAs& n) { add(n.pattern); }
  void operator()(const PatternMatchOr& n) { add(n.patterns); }
  void operator()(const PatternArguments& n) {
    interleave_by_start(n.patterns, n.keywords, [](const PatternKeyword& k) { return k.range.start(); },
                        [](const Pattern& p) { return p.range().start(); });
  }
  void operator()(const PatternKeyword& n) { add(n.pattern); }

  // Leaves.
  void operator()(const StmtGlobal&) {}
  void operator()(const StmtNonlocal&) {}
  void operator()(const StmtPass&) {}
  void operator()(const StmtBreak&) {}
  void operator()(const StmtContinue&) {}
  void operator()(const StmtIpyEscapeCommand&) {}
  void operator()(const ExprNumberLiteral&) {}
  void operator()(const ExprBooleanLiteral&) {}
  void operator()(const ExprNoneLiteral&) {}
  void operator()(const ExprEllipsisLiteral&) {}
  void operator()(const ExprName&) {}
  void operator()(const ExprIpyEscapeCommand&) {}
  void operator()(const InterpolatedStringLiteralElement&) {}
  void operator()(const StringLiteral&) {}
  void operator()(const BytesLiteral&) {}
  void operator()(const PatternMatchSingleton&) {}
  void operator()(const PatternMatchStar&) {}
  void operator()(const Alias&) {}
  void operator()(const Identifier&) {}

 private:
  // The end point of the other overloads. Overload resolution prefers the more specialized
  // templates below for boxes and lists, so this one receives records and unions held in place.
  template <class T>
  void add(const T& node) {
    out_.push_back(NodeRef(node));
  }
  template <class T>
  void add(const Box<T>& node) {
    add(*node);
  }
  template <class T>
  void add(const OptBox<T>& node) {
    if (node) add(*node);
  }
  template <class T>
  void add(const ThinList<T>& nodes) {
    add_all(nodes.span());
  }
  template <class T>
  void add_all(std::span<const T> nodes) {
    for (const T& node : nodes) add(node);
  }
  // The variant itself is not a node; the alternative it holds is appended. As a non-template,
  // this overload wins over the generic one for the same argument type.
  void add(const InterpolatedStringElement& element) {
    std::visit([this](const auto& e) { add(e); }, element);
  }

  // The positional entries, each after the keywords that start before it, then
  // the remaining keywords.
  template <class Positional, class Named, class NamedStart, class PositionalStart>
  void interleave_by_start(const ThinList<Positional>& positional, const ThinList<Named>& named,
                           NamedStart named_start, PositionalStart positional_start) {
    // Index of the first keyword not yet added. It never moves back, so the merge is linear and
    // relies on both lists being sorted by start. For `f(a, k=1, *b)` the starts are 2 and 10
    // against 5: a is added, then k because 5 < 10, then `*b`.
    uint32_t k = 0;
    for (const Positional& entry : positional) {
      TextSize start = positional_start(entry);
      while (k < named.size() && named_start(named[k]) < start) add(named[k++]);
      add(entry);
    }
    while (k < named.size()) add(named[k++]);
  }

  // The caller's vector, which must outlive the collector. It is appended to and never cleared.
  std::vector<NodeRef>& out_;
};

}  // namespace

// Earlier entries of `out` stay in front. A walk that pops from the back meets the last child
// first, so it must reverse the appended tail to go in source order.
void append_child_nodes(NodeRef node, std::vector<NodeRef>& out) { visit_node(node, ChildCollector(out)); }

}  // namespace vesk
