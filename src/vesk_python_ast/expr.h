// Python expressions: PyExpr with its 33 kinds, their node records, the
// operator and context enumerations, number values, identifiers, and the
// records that expressions hold (parameters, arguments, keywords,
// comprehensions, dict items).
//
// Every expression record starts with `node_index` then `range`; the records
// held by expressions start with `range` then `node_index`, except
// `Identifier` (id, range, node_index) and `DictItem` (neither). Fields follow
// in a fixed order, which the debug text reproduces. A child that is the only
// one of its field is boxed (`Box`, or `OptBox` when optional); expressions in
// lists are stored in place, so a list of n expressions is one allocation.
//
// Records are plain aggregates built field by field:
//
//   PyExpr sum = ExprBinOp{.range = r, .left = std::move(a), .op = BinaryOperator::Add,
//                          .right = ExprName{.range = rb, .id = Name("b")}};
//
// `node_index` defaults to unset. A record converts to `PyExpr`, and a
// `PyExpr` or a record converts to `Box<PyExpr>` (allocating).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vesk_python_ast/box.h"
#include "vesk_python_ast/compact_text.h"
#include "vesk_python_ast/node_index.h"
#include "vesk_python_ast/string_value.h"
#include "vesk_python_ast/node_union.h"
#include "vesk_python_ast/thin_list.h"
#include "vesk_text_size/text_size.h"

namespace vesk {

/// The role of a name-like expression. `Invalid` marks the empty placeholder
/// name the parser inserts where an expression is missing.
enum class ExprContext : uint8_t { Load, Store, Del, Invalid };

enum class BoolOperator : uint8_t { And, Or };

enum class BinaryOperator : uint8_t {
  Add,       // +
  Sub,       // -
  Mult,      // *
  MatMult,   // @
  Div,       // /
  Mod,       // %
  Pow,       // **
  LShift,    // <<
  RShift,    // >>
  BitOr,     // |
  BitXor,    // ^
  BitAnd,    // &
  FloorDiv,  // //
};

enum class UnaryOperator : uint8_t { Invert, Not, UAdd, USub };
/// The source text of a unary operator: "~", "not", "+", "-".
std::string_view display_text(UnaryOperator op);

enum class CompareOperator : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };

/// The escape that introduced an IPython escape command:
/// `!` `!!` `?` `??` `%` `%%` `,` `;` `/`.
enum class IpyEscapeKind : uint8_t { Shell, ShCap, Help, Help2, Magic, Magic2, Quote, Quote2, Paren };

/// The value of an integer literal: an unsigned 64-bit number when it fits,
/// otherwise the text the literal keeps (as the parser chose it).
class Int {
 public:
  Int() = default;
  static Int small(uint64_t value) { return Int(value); }
  static Int big(std::string_view text) { return Int(std::make_unique<std::string>(text)); }

  Int(const Int& other) : small_(other.small_), big_(other.big_ ? std::make_unique<std::string>(*other.big_) : nullptr) {}
  Int& operator=(const Int& other) {
    if (this != &other) *this = Int(other);
    return *this;
  }
  Int(Int&&) noexcept = default;
  Int& operator=(Int&&) noexcept = default;

  bool is_big() const { return big_ != nullptr; }
  /// The value when it is small.
  std::optional<uint64_t> as_u64() const { return big_ ? std::nullopt : std::optional<uint64_t>(small_); }
  /// The kept text of a big value; empty for a small one.
  std::string_view big_text() const { return big_ ? std::string_view(*big_) : std::string_view(); }
  /// Appends the display form: the decimal number, or the kept text.
  void append_text(std::string& out) const;
  std::string to_string() const;

 private:
  explicit Int(uint64_t value) : small_(value) {}
  explicit Int(std::unique_ptr<std::string> big) : big_(std::move(big)) {}

  uint64_t small_ = 0;
  std::unique_ptr<std::string> big_;
};

struct Complex {
  double real = 0.0;
  double imag = 0.0;
};

/// `Int` (index 0), `Float` (index 1) or `Complex` (index 2).
using NumberLiteralValue = std::variant<Int, double, Complex>;

/// A name with a position: attribute, parameter, keyword and bound names.
struct Identifier {
  Name id;
  TextRange range;
  NodeIndex node_index;
};

class PyExpr;
struct Parameters;
struct Keyword;
struct Comprehension;
struct DictItem;

/// The argument list of a call.
struct Arguments {
  TextRange range;
  NodeIndex node_index;
  /// Positional arguments in source order, `*iterable` ones as ExprStarred.
  ThinList<PyExpr> args;
  ThinList<Keyword> keywords;
};

/// One parameter: its name and optional annotation.
struct Parameter {
  TextRange range;
  NodeIndex node_index;
  Identifier name;
  OptBox<PyExpr> annotation;
};

/// A parameter that may have a default (every parameter but `*args` and
/// `**kwargs`).
struct ParameterWithDefault {
  TextRange range;
  NodeIndex node_index;
  Parameter parameter;
  OptBox<PyExpr> default_;
};

/// The parameter list of a function or lambda.
struct Parameters {
  TextRange range;
  NodeIndex node_index;
  ThinList<ParameterWithDefault> posonlyargs;  // before `/`
  ThinList<ParameterWithDefault> args;
  OptBox<Parameter> vararg;                    // `*args`
  ThinList<ParameterWithDefault> kwonlyargs;   // after `*` or `*args`
  OptBox<Parameter> kwarg;                     // `**kwargs`
};

struct ExprBoolOp {
  NodeIndex node_index;
  TextRange range;
  BoolOperator op;
  /// Two or more operands of one chain of `op`, in source order.
  ThinList<PyExpr> values;
};

/// `target := value`.
struct ExprNamed {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> target;
  Box<PyExpr> value;
};

struct ExprBinOp {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> left;
  BinaryOperator op;
  Box<PyExpr> right;
};

struct ExprUnaryOp {
  NodeIndex node_index;
  TextRange range;
  UnaryOperator op;
  Box<PyExpr> operand;
};

struct ExprLambda {
  NodeIndex node_index;
  TextRange range;
  /// Absent when the lambda has no parameters.
  OptBox<Parameters> parameters;
  Box<PyExpr> body;
};

/// `body if test else orelse`.
struct ExprIf {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> test;
  Box<PyExpr> body;
  Box<PyExpr> orelse;
};

struct ExprDict {
  NodeIndex node_index;
  TextRange range;
  ThinList<DictItem> items;
};

struct ExprSet {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyExpr> elts;
};

struct ExprListComp {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> elt;
  ThinList<Comprehension> generators;
};

struct ExprSetComp {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> elt;
  ThinList<Comprehension> generators;
};

struct ExprDictComp {
  NodeIndex node_index;
  TextRange range;
  /// Absent when the element is a mapping unpacking `**value`.
  OptBox<PyExpr> key;
  Box<PyExpr> value;
  ThinList<Comprehension> generators;
};

struct ExprGenerator {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> elt;
  ThinList<Comprehension> generators;
  /// False when the generator is the sole argument of a call and shares the
  /// call's parentheses.
  bool parenthesized = false;
};

struct ExprAwait {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> value;
};

struct ExprYield {
  NodeIndex node_index;
  TextRange range;
  /// Absent for a bare `yield`.
  OptBox<PyExpr> value;
};

struct ExprYieldFrom {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> value;
};

/// `left ops[0] comparators[0] ops[1] comparators[1] ...`; both lists have
/// the same length.
struct ExprCompare {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> left;
  ThinList<CompareOperator> ops;
  ThinList<PyExpr> comparators;
};

struct ExprCall {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> func;
  Arguments arguments;
};

struct ExprFString {
  NodeIndex node_index;
  TextRange range;
  FStringValue value;
};

struct ExprTString {
  NodeIndex node_index;
  TextRange range;
  TStringValue value;
};

struct ExprStringLiteral {
  NodeIndex node_index;
  TextRange range;
  StringLiteralValue value;
};

struct ExprBytesLiteral {
  NodeIndex node_index;
  TextRange range;
  BytesLiteralValue value;
};

struct ExprNumberLiteral {
  NodeIndex node_index;
  TextRange range;
  NumberLiteralValue value;
};

struct ExprBooleanLiteral {
  NodeIndex node_index;
  TextRange range;
  bool value = false;
};

struct ExprNoneLiteral {
  NodeIndex node_index;
  TextRange range;
};

struct ExprEllipsisLiteral {
  NodeIndex node_index;
  TextRange range;
};

struct ExprAttribute {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> value;
  Identifier attr;
  ExprContext ctx = ExprContext::Load;
};

struct ExprSubscript {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> value;
  /// An ExprSlice for `a[x:y:z]`, a tuple for `a[x, y]`, or any expression.
  Box<PyExpr> slice;
  ExprContext ctx = ExprContext::Load;
};

struct ExprStarred {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> value;
  ExprContext ctx = ExprContext::Load;
};

/// A name; an empty `id` with ctx `Invalid` stands for a missing expression.
struct ExprName {
  NodeIndex node_index;
  TextRange range;
  Name id;
  ExprContext ctx = ExprContext::Load;
};

struct ExprList {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyExpr> elts;
  ExprContext ctx = ExprContext::Load;
};

struct ExprTuple {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyExpr> elts;
  ExprContext ctx = ExprContext::Load;
  /// The tuple is written inside its own parentheses.
  bool parenthesized = false;
};

struct ExprSlice {
  NodeIndex node_index;
  TextRange range;
  OptBox<PyExpr> lower;
  OptBox<PyExpr> upper;
  OptBox<PyExpr> step;
};

struct ExprIpyEscapeCommand {
  NodeIndex node_index;
  TextRange range;
  IpyEscapeKind kind;
  /// The command as the lexer extracted it.
  Text value;
};

/// The kinds of expression; the number of a kind is its tag.
enum class ExprKind : uint8_t {
  BoolOp,
  Named,
  BinOp,
  UnaryOp,
  Lambda,
  If,
  Dict,
  Set,
  ListComp,
  SetComp,
  DictComp,
  Generator,
  Await,
  Yield,
  YieldFrom,
  Compare,
  Call,
  FString,
  TString,
  StringLiteral,
  BytesLiteral,
  NumberLiteral,
  BooleanLiteral,
  NoneLiteral,
  EllipsisLiteral,
  Attribute,
  Subscript,
  Starred,
  Name,
  List,
  Tuple,
  Slice,
  IpyEscapeCommand,
};
inline constexpr int kExprKindCount = 33;

using PyExprUnion =
    NodeUnion<ExprKind, ExprBoolOp, ExprNamed, ExprBinOp, ExprUnaryOp, ExprLambda, ExprIf, ExprDict, ExprSet,
                ExprListComp, ExprSetComp, ExprDictComp, ExprGenerator, ExprAwait, ExprYield, ExprYieldFrom,
                ExprCompare, ExprCall, ExprFString, ExprTString, ExprStringLiteral, ExprBytesLiteral,
                ExprNumberLiteral, ExprBooleanLiteral, ExprNoneLiteral, ExprEllipsisLiteral, ExprAttribute,
                ExprSubscript, ExprStarred, ExprName, ExprList, ExprTuple, ExprSlice, ExprIpyEscapeCommand>;

/// One expression: the record of its kind, held in place.
///
/// `kind()` gives the tag; `get_if<ExprName>()`, `as<ExprName>()` and
/// `visit(f)` reach the record; `range()` and `node_index()` read those fields
/// of whatever record it holds. Assigning a new value releases the old one;
/// the new value may be a part of the old (a child moved into its parent's
/// place). Destroying an expression never recurses on the depth of the tree.
class PyExpr : public PyExprUnion {
 public:
  using PyExprUnion::PyExprUnion;
  using PyExprUnion::operator=;
};

static_assert(PyExpr::kind_of<ExprName> == ExprKind::Name);
static_assert(PyExpr::kind_of<ExprIpyEscapeCommand> == ExprKind::IpyEscapeCommand);
static_assert(PyExpr::kKindCount == kExprKindCount);

/// One keyword argument `arg=value`, or `**value` (no `arg`).
struct Keyword {
  TextRange range;
  NodeIndex node_index;
  std::optional<Identifier> arg;
  PyExpr value;
};

/// One `for` clause of a comprehension: `[async] for target in iter if ...`.
struct Comprehension {
  TextRange range;
  NodeIndex node_index;
  PyExpr target;
  PyExpr iter;
  ThinList<PyExpr> ifs;
  bool is_async = false;
};

/// One entry of a dict display; `key` is absent for `**mapping`.
struct DictItem {
  std::optional<PyExpr> key;
  PyExpr value;
};

}  // namespace vesk
