// The comparable form of an expression: a reduced tree that keeps what the
// expression means as written and drops where and how it was written.
//
// Two expressions have equal forms when they differ only in ranges and node
// indices; the context of names, attributes, subscripts, starred
// expressions, lists and tuples; the parentheses marks of tuples and
// generators; the quotes, prefixes and triple quoting of literals; how a
// literal is split into implicitly concatenated pieces (`'a' 'b'` is `'ab'`,
// and an empty piece beside an f-string is none, as in CPython's tree); the
// letter case and underscores of an integer literal too large for 64 bits;
// and line breaks written as CR LF or CR inside the `=` text of an
// interpolation. Everything else counts, floats by their bit patterns (so a
// NaN equals the same NaN, and 0.0 differs from -0.0).
//
// The template formatter builds the form of an expression before and after
// formatting and compares them; its projection of a template holds the debug
// text of the form (comparable_expr_debug).
//
// Ownership: a ComparableExpr owns one arena that holds all its records and
// the few texts it makes (merged literal runs, joined bytes, normalised
// debug texts); every other text is a view of the syntax tree it was built
// from, which must outlive it unchanged. Building, comparing, printing and
// dropping a form never recurse on the depth of the expression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/expr.h"

namespace vesk {

namespace comparable {

struct Expr;

/// A text: a view of the syntax tree's text or of text in the form's arena.
using Text = std::string_view;

/// A byte string, viewed like a text; printed as its byte values.
struct ByteString {
  std::string_view bytes;
};

/// One value held by the form (never null).
template <class T>
struct Ref {
  const T* ptr = nullptr;
  const T& operator*() const { return *ptr; }
  const T* operator->() const { return ptr; }
};

/// An optional value held by the form: null when absent.
template <class T>
struct OptRef {
  const T* ptr = nullptr;
  explicit operator bool() const { return ptr != nullptr; }
  const T& operator*() const { return *ptr; }
  const T* operator->() const { return ptr; }
};

/// An ordered list in the form's arena.
template <class T>
struct List {
  const T* items = nullptr;
  uint32_t count = 0;

  uint32_t size() const { return count; }
  bool empty() const { return count == 0; }
  const T& operator[](uint32_t i) const { return items[i]; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
};

/// An integer: the 64-bit value, or the kept text of a literal too large for
/// 64 bits. A value and a kept text are never equal.
struct IntValue {
  uint64_t value = 0;
  Text big;  // empty for a 64-bit value
  bool is_big = false;
};
/// The 64-bit pattern of a double.
struct FloatBits {
  uint64_t bits = 0;
};
struct ComplexBits {
  uint64_t real = 0;
  uint64_t imag = 0;
};
/// `Int`, `Float` or `Complex`.
using ComparableNumber = std::variant<IntValue, FloatBits, ComplexBits>;

struct ComparableParameter {
  Text arg;
  OptRef<Expr> annotation;
};
struct ComparableParameterWithDefault {
  ComparableParameter def;
  OptRef<Expr> default_;
};
struct ComparableParameters {
  List<ComparableParameterWithDefault> posonlyargs;
  List<ComparableParameterWithDefault> args;
  std::optional<ComparableParameter> vararg;
  List<ComparableParameterWithDefault> kwonlyargs;
  std::optional<ComparableParameter> kwarg;
};
struct ComparableKeyword {
  std::optional<Text> arg;  // absent for `**mapping`
  Ref<Expr> value;
};
struct ComparableArguments {
  List<Expr> args;
  List<ComparableKeyword> keywords;
};
struct ComparableComprehension {
  Ref<Expr> target;
  Ref<Expr> iter;
  List<Expr> ifs;
  bool is_async = false;
};
struct ComparableDictItem {
  OptRef<Expr> key;  // absent for `**mapping`
  Ref<Expr> value;
};

struct ComparableDebugText {
  Text text;
};
struct InterpolatedElement;
/// `Literal` (a text) or `InterpolatedElement`.
using ComparableInterpolatedStringElement = std::variant<Text, Ref<InterpolatedElement>>;
struct InterpolatedElement {
  Ref<Expr> expression;
  std::optional<ComparableDebugText> debug_text;
  ConversionFlag conversion = ConversionFlag::None;
  std::optional<List<ComparableInterpolatedStringElement>> format_spec;
};

struct ComparableStringLiteral {
  Text value;
};
struct ComparableBytesLiteral {
  ByteString value;
};
/// No two `Literal` entries follow each other.
struct ComparableFString {
  List<ComparableInterpolatedStringElement> elements;
};
/// `strings` has one entry more than `interpolations`, every one a `Literal`:
/// entry i is the text before interpolation i.
struct ComparableTString {
  List<ComparableInterpolatedStringElement> strings;
  List<InterpolatedElement> interpolations;
};

struct ExprBoolOp {
  BoolOperator op;
  List<Expr> values;
};
struct ExprNamed {
  Ref<Expr> target;
  Ref<Expr> value;
};
struct ExprBinOp {
  Ref<Expr> left;
  BinaryOperator op;
  Ref<Expr> right;
};
struct ExprUnaryOp {
  UnaryOperator op;
  Ref<Expr> operand;
};
struct ExprLambda {
  OptRef<ComparableParameters> parameters;
  Ref<Expr> body;
};
struct ExprIf {
  Ref<Expr> test;
  Ref<Expr> body;
  Ref<Expr> orelse;
};
struct ExprDict {
  List<ComparableDictItem> items;
};
struct ExprSet {
  List<Expr> elts;
};
struct ExprListComp {
  Ref<Expr> elt;
  List<ComparableComprehension> generators;
};
struct ExprSetComp {
  Ref<Expr> elt;
  List<ComparableComprehension> generators;
};
struct ExprDictComp {
  OptRef<Expr> key;
  Ref<Expr> value;
  List<ComparableComprehension> generators;
};
struct ExprGenerator {
  Ref<Expr> elt;
  List<ComparableComprehension> generators;
};
struct ExprAwait {
  Ref<Expr> value;
};
struct ExprYield {
  OptRef<Expr> value;
};
struct ExprYieldFrom {
  Ref<Expr> value;
};
struct ExprCompare {
  Ref<Expr> left;
  List<CompareOperator> ops;
  List<Expr> comparators;
};
struct ExprCall {
  Ref<Expr> func;
  ComparableArguments arguments;
};
struct ExprFString {
  ComparableFString value;
};
struct ExprTString {
  ComparableTString value;
};
struct ExprStringLiteral {
  ComparableStringLiteral value;
};
struct ExprBytesLiteral {
  ComparableBytesLiteral value;
};
struct ExprNumberLiteral {
  ComparableNumber value;
};
struct ExprBoolLiteral {
  bool value = false;
};
/// The variants `NoneLiteral` and `EllipsisLiteral` carry nothing.
struct NoneLiteral {};
struct EllipsisLiteral {};
struct ExprAttribute {
  Ref<Expr> value;
  Text attr;
};
struct ExprSubscript {
  Ref<Expr> value;
  Ref<Expr> slice;
};
struct ExprStarred {
  Ref<Expr> value;
};
struct ExprName {
  Text id;
};
struct ExprList {
  List<Expr> elts;
};
struct ExprTuple {
  List<Expr> elts;
};
struct ExprSlice {
  OptRef<Expr> lower;
  OptRef<Expr> upper;
  OptRef<Expr> step;
};
struct ExprIpyEscapeCommand {
  IpyEscapeKind kind;
  Text value;
};

/// One comparable expression: 33 variants in the order of the PyExpr kinds,
/// named BoolOp, NamedExpr, BinOp, UnaryOp, Lambda, IfExp, Dict, Set,
/// ListComp, SetComp, DictComp, GeneratorExp, Await, Yield, YieldFrom,
/// Compare, Call, FString, TString, StringLiteral, BytesLiteral,
/// NumberLiteral, BoolLiteral, NoneLiteral, EllipsisLiteral, Attribute,
/// Subscript, Starred, Name, List, Tuple, Slice, IpyEscapeCommand.
struct Expr {
  std::variant<ExprBoolOp, ExprNamed, ExprBinOp, ExprUnaryOp, ExprLambda, ExprIf, ExprDict, ExprSet, ExprListComp,
               ExprSetComp, ExprDictComp, ExprGenerator, ExprAwait, ExprYield, ExprYieldFrom, ExprCompare, ExprCall,
               ExprFString, ExprTString, ExprStringLiteral, ExprBytesLiteral, ExprNumberLiteral, ExprBoolLiteral,
               NoneLiteral, EllipsisLiteral, ExprAttribute, ExprSubscript, ExprStarred, ExprName, ExprList, ExprTuple,
               ExprSlice, ExprIpyEscapeCommand>
      value;
};

/// Equality of comparable expressions (the same as comparable_expr_eq).
bool operator==(const Expr& a, const Expr& b);

}  // namespace comparable

/// The comparable form of one expression: the root of the form and the arena
/// that holds it. Moves but never copies; moving keeps every record in place.
class ComparableExpr {
 public:
  ComparableExpr(ComparableExpr&& other) noexcept;
  ComparableExpr& operator=(ComparableExpr&& other) noexcept;
  ComparableExpr(const ComparableExpr&) = delete;
  ComparableExpr& operator=(const ComparableExpr&) = delete;
  ~ComparableExpr();

  const comparable::Expr& root() const { return *root_; }

  friend bool operator==(const ComparableExpr& a, const ComparableExpr& b);

 private:
  friend class ComparableBuilder;
  struct Chunk;
  ComparableExpr() = default;

  Chunk* chunks_ = nullptr;  // the arena: a list of blocks, newest first
  const comparable::Expr* root_ = nullptr;
};

/// The comparable form of `expr`. Never fails. The form views texts of
/// `expr`: keep `expr` alive and unchanged while the form is used. Builds the
/// joined text of a concatenated string literal that nobody asked for yet.
ComparableExpr comparable_expr_from(const PyExpr& expr);

/// Whether two forms are equal: same variants and equal fields throughout.
/// Returns at the first difference.
bool comparable_expr_eq(const ComparableExpr& a, const ComparableExpr& b);

/// Appends the debug text of the form to `writer`, e.g.
/// `BinOp(ExprBinOp { left: Name(ExprName { id: "x" }), op: Add,
/// right: NumberLiteral(ExprNumberLiteral { value: Int(1) }) })` (one line).
/// Texts are quoted without a Name wrapper; floats print their 64-bit
/// patterns in decimal (`Float(4607182418800017408)` for 1.0); bytes print
/// their values. Returns false as soon as the writer refuses a piece.
bool comparable_expr_debug(const ComparableExpr& expr, DebugWriter& writer);
/// The debug text of a form as a string.
std::string comparable_expr_debug_text(const ComparableExpr& expr);

}  // namespace vesk
