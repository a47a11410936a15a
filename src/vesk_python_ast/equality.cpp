// Structural equality over the field tables of syntax_fields.h: the leaves
// and how they compare.
#include "vesk_python_ast/equality.h"

#include <type_traits>
#include <variant>

#include "vesk_python_ast/equality_walk.h"
#include "vesk_python_ast/syntax_fields.h"

namespace vesk {
namespace {

// Tells the generic EqualityWalk which field types of the syntax tree are compared whole and how,
// and offers the resulting comparison to callers. record_eq starts a walk on two values; the walk
// asks is_leaf for each field type, calls leaf_eq for leaves and takes the rest apart by itself. A
// leaf that holds parts can pass them back through Walk::field. The record_eq template is defined
// here and not in its header, so the explicit instantiations at the end are what make it usable
// from elsewhere.
struct SyntaxLeaves {
  using Walk = detail::EqualityWalk<SyntaxLeaves>;

  template <class T>
  static constexpr bool is_leaf =
      std::is_arithmetic_v<T> || std::is_enum_v<T> ||
      detail::is_one_of<T, NodeIndex, TextRange, Name, Text, BytesView, Int, Complex, NumberLiteralValue,
                        StringLiteralFlags, BytesLiteralFlags, FStringFlags, TStringFlags, DebugText,
                        ConcatenatedStringLiteral>;

  // Scalars: bools, enumerations, counts and IEEE doubles compare with ==.
  template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  static bool leaf_eq(Walk&, T a, T b) {
    // With a NaN inside, a tree is unequal even to itself, so a shortcut for identical addresses
    // would change results.
    return a == b;
  }
  static bool leaf_eq(Walk&, const NodeIndex& a, const NodeIndex& b) { return node_index_eq(a, b); }
  static bool leaf_eq(Walk&, TextRange a, TextRange b) { return a == b; }
  // Views compare the characters, so two names held in different storage are equal when their text
  // is.
  static bool leaf_eq(Walk&, const Name& a, const Name& b) { return a.view() == b.view(); }
  static bool leaf_eq(Walk&, const Text& a, const Text& b) { return a.view() == b.view(); }
  static bool leaf_eq(Walk&, BytesView a, BytesView b) { return a == b; }
  static bool leaf_eq(Walk&, const Int& a, const Int& b) {
    // Once both are known to be big or both small, testing `a` alone is enough to pick the
    // accessor for both. as_u64() is dereferenced only for small values.
    if (a.is_big() != b.is_big()) return false;
    return a.is_big() ? a.big_text() == b.big_text() : *a.as_u64() == *b.as_u64();
  }
  static bool leaf_eq(Walk&, const Complex& a, const Complex& b) { return a.real == b.real && a.imag == b.imag; }
  static bool leaf_eq(Walk& walk, const NumberLiteralValue& a, const NumberLiteralValue& b) {
    // Numbers of different kinds are unequal whatever their value, as with the integer 1 and the
    // float 1.0. The check also keeps get_if below from returning null.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&](const auto& va) {
          using V = std::remove_cvref_t<decltype(va)>;
          // Overload resolution on the active alternative picks the comparison, so each
          // alternative needs a leaf_eq of its own.
          return leaf_eq(walk, va, *std::get_if<V>(&b));
        },
        a);
  }
  template <class Flags>
    requires detail::is_one_of<Flags, StringLiteralFlags, BytesLiteralFlags, FStringFlags, TStringFlags>
  static bool leaf_eq(Walk&, Flags a, Flags b) {
    return a.bits == b.bits;
  }
  static bool leaf_eq(Walk&, const DebugText& a, const DebugText& b) {
    // The offsets count as well as the text: equal texts divided at different positions are
    // unequal.
    return a.text() == b.text() && a.leading_end() == b.leading_end() && a.expression_end() == b.expression_end();
  }
  // The joined text follows from the parts; comparing the parts never builds it.
  static bool leaf_eq(Walk& walk, const ConcatenatedStringLiteral& a, const ConcatenatedStringLiteral& b) {
    // The lists go back to the walk, which checks their lengths and pushes the pairs of parts.
    // True here means only that no difference has shown yet. The parts "ab" "c" and "a" "bc" both
    // join to abc but compare unequal.
    return walk.field(a.strings(), b.strings());
  }
};

}  // namespace

bool node_index_eq(const NodeIndex& a, const NodeIndex& b) {
  const uint32_t stored_a = a.stored();
  const uint32_t stored_b = b.stored();
  // The check precedes the comparison, so 0 against 5 stops instead of returning false. A walk
  // that has already met a difference returns before it gets here.
  if (stored_a == 0 || stored_b == 0) stop("value stored was a valid `NodeIndex`");
  return stored_a == stored_b;
}

template <class R>
bool record_eq(const R& a, const R& b) {
  // Each call uses a fresh walk. After a false result pairs may remain on its stack, and reusing
  // it would mix them into the next comparison.
  return detail::EqualityWalk<SyntaxLeaves>().equal(a, b);
}

bool expr_eq(const PyExpr& a, const PyExpr& b) { return record_eq(a, b); }
bool stmt_eq(const PyStmt& a, const PyStmt& b) { return record_eq(a, b); }
bool pattern_eq(const Pattern& a, const Pattern& b) { return record_eq(a, b); }

// The unions are instantiated directly. PyMod and TypeParam have no named wrapper like expr_eq, so
// callers compare them through record_eq.
template bool record_eq<PyExpr>(const PyExpr&, const PyExpr&);
template bool record_eq<PyStmt>(const PyStmt&, const PyStmt&);
template bool record_eq<Pattern>(const Pattern&, const Pattern&);
template bool record_eq<PyMod>(const PyMod&, const PyMod&);
template bool record_eq<TypeParam>(const TypeParam&, const TypeParam&);

// Every record with a field table.
#define VESK_RECORD_EQ(R) template bool record_eq<R>(const R&, const R&);
// A record type missing from this list compiles at the call but fails to link. Instantiating a
// type here also makes the compiler check that its fields can be compared, since the walk asserts
// a field table for whatever is neither leaf, box, optional, list nor union.
VESK_RECORD_EQ(ExprBoolOp)
VESK_RECORD_EQ(ExprNamed)
VESK_RECORD_EQ(ExprBinOp)
VESK_RECORD_EQ(ExprUnaryOp)
VESK_RECORD_EQ(ExprLambda)
VESK_RECORD_EQ(ExprIf)
VESK_RECORD_EQ(ExprDict)
VESK_RECORD_EQ(ExprSet)
VESK_RECORD_EQ(ExprListComp)
VESK_RECORD_EQ(ExprSetComp)
VESK_RECORD_EQ(ExprDictComp)
VESK_RECORD_EQ(ExprGenerator)
VESK_RECORD_EQ(ExprAwait)
VESK_RECORD_EQ(ExprYield)
VESK_RECORD_EQ(ExprYieldFrom)
VESK_RECORD_EQ(ExprCompare)
VESK_RECORD_EQ(ExprCall)
VESK_RECORD_EQ(ExprFString)
VESK_RECORD_EQ(ExprTString)
VESK_RECORD_EQ(ExprStringLiteral)
VESK_RECORD_EQ(ExprBytesLiteral)
VESK_RECORD_EQ(ExprNumberLiteral)
VESK_RECORD_EQ(ExprBooleanLiteral)
VESK_RECORD_EQ(ExprNoneLiteral)
VESK_RECORD_EQ(ExprEllipsisLiteral)
VESK_RECORD_EQ(ExprAttribute)
VESK_RECORD_EQ(ExprSubscript)
VESK_RECORD_EQ(ExprStarred)
VESK_RECORD_EQ(ExprName)
VESK_RECORD_EQ(ExprList)
VESK_RECORD_EQ(ExprTuple)
VESK_RECORD_EQ(ExprSlice)
VESK_RECORD_EQ(ExprIpyEscapeCommand)
VESK_RECORD_EQ(Identifier)
VESK_RECORD_EQ(Arguments)
VESK_RECORD_EQ(Keyword)
VESK_RECORD_EQ(Comprehension)
VESK_RECORD_EQ(Parameters)
VESK_RECORD_EQ(ParameterWithDefault)
VESK_RECORD_EQ(Parameter)
VESK_RECORD_EQ(DictItem)
VESK_RECORD_EQ(StringLiteralValue)
VESK_RECORD_EQ(StringLiteral)
VESK_RECORD_EQ(BytesLiteralValue)
VESK_RECORD_EQ(BytesLiteral)
VESK_RECORD_EQ(FStringValue)
VESK_RECORD_EQ(FString)
VESK_RECORD_EQ(TStringValue)
VESK_RECORD_EQ(TString)
VESK_RECORD_EQ(InterpolatedElement)
VESK_RECORD_EQ(InterpolatedStringLiteralElement)
VESK_RECORD_EQ(InterpolatedStringFormatSpec)
VESK_RECORD_EQ(ModModule)
VESK_RECORD_EQ(ModExpression)
VESK_RECORD_EQ(StmtFunctionDef)
VESK_RECORD_EQ(StmtClassDef)
VESK_RECORD_EQ(StmtReturn)
VESK_RECORD_EQ(StmtDelete)
VESK_RECORD_EQ(StmtTypeAlias)
VESK_RECORD_EQ(StmtAssign)
VESK_RECORD_EQ(StmtAugAssign)
VESK_RECORD_EQ(StmtAnnAssign)
VESK_RECORD_EQ(StmtFor)
VESK_RECORD_EQ(StmtWhile)
VESK_RECORD_EQ(StmtIf)
VESK_RECORD_EQ(StmtWith)
VESK_RECORD_EQ(StmtMatch)
VESK_RECORD_EQ(StmtRaise)
VESK_RECORD_EQ(StmtTry)
VESK_RECORD_EQ(StmtAssert)
VESK_RECORD_EQ(StmtImport)
VESK_RECORD_EQ(StmtImportFrom)
VESK_RECORD_EQ(StmtGlobal)
VESK_RECORD_EQ(StmtNonlocal)
VESK_RECORD_EQ(StmtExpr)
VESK_RECORD_EQ(StmtPass)
VESK_RECORD_EQ(StmtBreak)
VESK_RECORD_EQ(StmtContinue)
VESK_RECORD_EQ(StmtIpyEscapeCommand)
VESK_RECORD_EQ(ExceptHandler)
VESK_RECORD_EQ(ElifElseClause)
VESK_RECORD_EQ(WithItem)
VESK_RECORD_EQ(MatchCase)
VESK_RECORD_EQ(Decorator)
VESK_RECORD_EQ(Alias)
VESK_RECORD_EQ(TypeParams)
VESK_RECORD_EQ(TypeParamTypeVar)
VESK_RECORD_EQ(TypeParamTypeVarTuple)
VESK_RECORD_EQ(TypeParamParamSpec)
VESK_RECORD_EQ(PatternMatchValue)
VESK_RECORD_EQ(PatternMatchSingleton)
VESK_RECORD_EQ(PatternMatchSequence)
VESK_RECORD_EQ(PatternMatchMapping)
VESK_RECORD_EQ(PatternMatchClass)
VESK_RECORD_EQ(PatternMatchStar)
VESK_RECORD_EQ(PatternMatchAs)
VESK_RECORD_EQ(PatternMatchOr)
VESK_RECORD_EQ(PatternArguments)
VESK_RECORD_EQ(PatternKeyword)
#undef VESK_RECORD_EQ

}  // namespace vesk
