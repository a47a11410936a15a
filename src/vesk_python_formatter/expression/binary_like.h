// Operator chains: binary operations, comparisons and boolean operations.
//
// A chain is flattened once, together with every nested binary operation,
// comparison or boolean operation that has no parentheses of its own, into
// one `BinaryLikeSequence` of operands and operators. It is then written so
// that it breaks first at its loosest operators, each break putting the
// operator at the start of the new line, while tighter sub-chains stay
// together in groups of their own. Flattening walks with an explicit stack,
// so a chain as deep as the input is long needs no more C stack than a short
// one; writing recurses once per precedence level of a slice (at most ten).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vesk_python_ast/expr.h"
#include "vesk_python_formatter/context.h"

namespace vesk {

/// The family an operator of a chain belongs to.
enum class OperatorSymbolKind : uint8_t { Binary = 0, Comparator = 1, Bool = 2 };

/// The operator of one step of a chain: its family and its value within the
/// family's enumeration (`BinaryOperator`, `CompareOperator`, `BoolOperator`).
struct OperatorSymbol {
  OperatorSymbolKind kind = OperatorSymbolKind::Binary;
  uint8_t value = 0;

  static constexpr OperatorSymbol binary(BinaryOperator op) {
    return {OperatorSymbolKind::Binary, static_cast<uint8_t>(op)};
  }
  static constexpr OperatorSymbol comparator(CompareOperator op) {
    return {OperatorSymbolKind::Comparator, static_cast<uint8_t>(op)};
  }
  static constexpr OperatorSymbol boolean(BoolOperator op) {
    return {OperatorSymbolKind::Bool, static_cast<uint8_t>(op)};
  }
  constexpr bool is_pow() const {
    return kind == OperatorSymbolKind::Binary && value == static_cast<uint8_t>(BinaryOperator::Pow);
  }
  /// The operator as Python writes it ("+", "not in", "and", ...).
  std::string_view text() const;
  friend constexpr bool operator==(OperatorSymbol, OperatorSymbol) = default;
};

/// How loosely an operator binds: a larger value binds more loosely. `None`
/// is the precedence of a slice without operators.
enum class OperatorPrecedence : uint8_t {
  None = 0,
  Exponent = 2,        // **
  Multiplicative = 4,  // * @ / % //
  Additive = 5,        // + -
  Shift = 6,           // << >>
  BitAnd = 7,          // &
  BitXor = 8,          // ^
  BitOr = 9,           // |
  Comparator = 10,     // every comparison
  Boolean = 11,        // and, or
};

OperatorPrecedence operator_precedence(OperatorSymbol symbol);

/// Where an element stands in a chain: the first operand of a flattened
/// expression, an operand between two operators of a comparison or boolean
/// operation, the last operand of a flattened expression, or an operator.
enum class BinaryLikePartTag : uint8_t { Left = 0, Middle = 1, Right = 2, Operator = 3 };

/// One element of a chain. A `Left` operand carries the comments that led
/// the expression flattened into its place, a `Right` operand those that
/// trailed it, an `Operator` of a binary operation the dangling comments of
/// that operation (comments between the operator and the right operand);
/// `Middle` operands and comparison and boolean operators carry none. The
/// expression and the comments are borrowed from the tree and its comments.
struct BinaryLikePart {
  BinaryLikePartTag tag = BinaryLikePartTag::Middle;
  OperatorSymbol symbol;                    // operators only
  const PyExpr* expression = nullptr;       // operands only
  std::span<const SourceComment> comments;  // as described above

  static BinaryLikePart left(const PyExpr& expression, std::span<const SourceComment> leading) {
    return {BinaryLikePartTag::Left, {}, &expression, leading};
  }
  static BinaryLikePart middle(const PyExpr& expression) {
    return {BinaryLikePartTag::Middle, {}, &expression, {}};
  }
  static BinaryLikePart right(const PyExpr& expression, std::span<const SourceComment> trailing) {
    return {BinaryLikePartTag::Right, {}, &expression, trailing};
  }
  static BinaryLikePart op(OperatorSymbol symbol, std::span<const SourceComment> trailing) {
    return {BinaryLikePartTag::Operator, symbol, nullptr, trailing};
  }

  bool is_operand() const { return tag != BinaryLikePartTag::Operator; }
  bool is_operator() const { return tag == BinaryLikePartTag::Operator; }
  std::span<const SourceComment> leading_comments() const {
    return tag == BinaryLikePartTag::Left ? comments : std::span<const SourceComment>();
  }
  std::span<const SourceComment> trailing_comments() const {
    return tag == BinaryLikePartTag::Right || tag == BinaryLikePartTag::Operator ? comments
                                                                                 : std::span<const SourceComment>();
  }
};

/// The parts of a chain in source order: operands at even positions,
/// operators at odd ones, n operators making 2n + 1 parts. Holds eight parts
/// inline and moves to a heap buffer when a ninth is added; growing sets the
/// capacity to the smallest power of two that holds the needed length.
class BinaryLikeSequence {
 public:
  static constexpr size_t kInlineParts = 8;

  BinaryLikeSequence() = default;
  BinaryLikeSequence(const BinaryLikeSequence&) = delete;
  BinaryLikeSequence& operator=(const BinaryLikeSequence&) = delete;

  void push(const BinaryLikePart& part) {
    if (size_ == capacity_) grow(size_ + 1);
    data()[size_++] = part;
  }
  /// The last part, removed.
  BinaryLikePart pop() { return data()[--size_]; }
  /// Makes room for `additional` more parts at once.
  void reserve_additional(size_t additional);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  bool on_heap() const { return heap_ != nullptr; }
  const BinaryLikePart& operator[](size_t i) const { return data()[i]; }
  std::span<const BinaryLikePart> parts() const { return {data(), size_}; }

 private:
  void grow(size_t needed);
  BinaryLikePart* data() { return heap_ ? heap_.get() : inline_.data(); }
  const BinaryLikePart* data() const { return heap_ ? heap_.get() : inline_.data(); }

  std::array<BinaryLikePart, kInlineParts> inline_{};
  std::unique_ptr<BinaryLikePart[]> heap_;
  size_t size_ = 0;
  size_t capacity_ = kInlineParts;
};

/// Pushes `operand` (a `Left`, `Middle` or `Right` part with its comments)
/// onto `sequence`. An operand that is a binary operation, comparison or
/// boolean operation without parentheses of its own in the source is
/// flattened in its place instead, whatever the outer chain's kind; its
/// comments move outward: in `Left` position it keeps the given leading
/// comments and its own trailing ones trail the flattened chain, in `Middle`
/// position it takes its own leading and trailing comments, in `Right`
/// position its own leading comments and the given trailing ones. The parts
/// of a flattened chain go onto `pending`, a stack whose top is the next part
/// in source order, and the builders push them in turn from there (operators
/// straight onto `sequence`, operands through this function), so that no
/// nesting depth of the source costs C stack.
void push_operand(const BinaryLikePart& operand, const PythonFormatContext& context, BinaryLikeSequence& pending,
                  BinaryLikeSequence& sequence);

/// Append the parts of one expression of each kind, the first operand as
/// `Left` with `leading`, the last as `Right` with `trailing`. A comparison
/// whose operators and comparators differ in number stops with "Compare
/// expression with an unbalanced number of comparators and operations.".
void flatten_binary_operation(const ExprBinOp& node, std::span<const SourceComment> leading,
                              std::span<const SourceComment> trailing, const PythonFormatContext& context,
                              BinaryLikeSequence& sequence);
void flatten_comparison(const ExprCompare& node, std::span<const SourceComment> leading,
                        std::span<const SourceComment> trailing, const PythonFormatContext& context,
                        BinaryLikeSequence& sequence);
void flatten_boolean_operation(const ExprBoolOp& node, std::span<const SourceComment> leading,
                               std::span<const SourceComment> trailing, const PythonFormatContext& context,
                               BinaryLikeSequence& sequence);

/// The loosest precedence of the operators of `slice` (`None` without
/// operators). Stops with "Operator indices must be odd positions" when an
/// operator stands at an even position of the slice.
OperatorPrecedence highest_operator_precedence(std::span<const BinaryLikePart> slice);

/// Writes one operand. An operand the source parenthesizes keeps its
/// parentheses; its comments before the "(" are written before it, those
/// after the ")" after it, the others inside.
FormatResult format_binary_like_operand(PyFormatter& f, const BinaryLikePart& operand);

/// Whether `operand` has leading comments that are not inside its own
/// parentheses (so the line must break before it).
bool operand_has_bare_leading_comments(const BinaryLikePart& operand, const PythonFormatContext& context);

/// Whether `a ** b` with these operands is written without spaces: names,
/// number, boolean and `None` literals, attribute accesses of those and
/// unary operations other than `not` on them.
bool is_simple_power_operand(const PyExpr& expr);

/// Writes a slice of a chain that begins and ends with an operand, breaking
/// it at its loosest operators; tighter sub-slices get groups of their own.
FormatResult format_chain_slice(PyFormatter& f, std::span<const BinaryLikePart> slice);

/// A format object over a slice of a chain: formatting it writes the slice
/// with `format_chain_slice`.
struct binary_like_slice_format {
  std::span<const BinaryLikePart> slice;
  FormatResult fmt(PyFormatter& f) const { return format_chain_slice(f, slice); }
};

/// The operator's text followed by its trailing comments.
FormatResult write_chain_operator(PyFormatter& f, const BinaryLikePart& op);

/// Which node `format_binary_like` writes.
enum class BinaryLikeFlavour : uint8_t { BinaryOperation = 0, Comparison = 1, BooleanOperation = 2 };

/// Writes a binary operation, comparison or boolean operation (`expr`, of
/// the kind `flavour` names) as a flattened chain. Its own leading and
/// trailing comments are the caller's.
FormatResult format_binary_like(PyFormatter& f, BinaryLikeFlavour flavour, const PyExpr& expr);

/// The debug form of a chain part ("Operator { symbol: Bool(Or),
/// trailing_comments: [] }"); with `alternate`, the same over several lines,
/// every field on its own line indented by four more spaces.
std::string debug_text(const BinaryLikePart& part, bool alternate = false);
/// The debug form of an operator symbol ("Binary(Add)", "Comparator(NotIn)").
std::string debug_text(OperatorSymbol symbol, bool alternate = false);
/// The debug form of a comment ("SourceComment { slice: SourceCodeSlice(3..8),
/// formatted: Cell { value: false }, line_position: EndOfLine }").
std::string debug_text(const SourceComment& comment, bool alternate = false);
/// The alternate form of a one-line debug text.
std::string alternate_debug_text(std::string_view plain);

}  // namespace vesk
