// Flattening operator chains and writing them, loosest operators first.
#include "vesk_python_formatter/expression/binary_like.h"

#include <bit>
#include <limits>
#include <vector>

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/string/implicit.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

// Formats chains of binary, comparison and boolean operators. The expression tree is first
// flattened in source order into one sequence, with operands at even and operators at odd
// positions; a nested operation in its own parentheses stays a single operand. The sequence is
// then split at its loosest operators, and the tighter runs between them become groups of their
// own. Binary and comparison chains holding an unparenthesized implicit string concatenation take
// a separate layout. Comments of nodes dissolved by flattening travel on the parts, so both
// layouts have to write them next to the operands.
constexpr std::string_view kBinaryText[] = {"+", "-", "*", "@", "/", "%", "**", "<<", ">>", "|", "^", "&", "//"};
constexpr std::string_view kCompareText[] = {"==", "!=", "<", "<=", ">", ">=", "is", "is not", "in", "not in"};
constexpr std::string_view kBoolText[] = {"and", "or"};

// Indexed by the same value as kBinaryText, so the two tables must keep the same order: index 6 is
// "**" with Exponent in both, and index 12 is "//" with Multiplicative.
constexpr OperatorPrecedence kBinaryPrecedence[] = {
    OperatorPrecedence::Additive,        // Add
    OperatorPrecedence::Additive,        // Sub
    OperatorPrecedence::Multiplicative,  // Mult
    OperatorPrecedence::Multiplicative,  // MatMult
    OperatorPrecedence::Multiplicative,  // Div
    OperatorPrecedence::Multiplicative,  // Mod
    OperatorPrecedence::Exponent,        // Pow
    OperatorPrecedence::Shift,           // LShift
    OperatorPrecedence::Shift,           // RShift
    OperatorPrecedence::BitOr,           // BitOr
    OperatorPrecedence::BitXor,          // BitXor
    OperatorPrecedence::BitAnd,          // BitAnd
    OperatorPrecedence::Multiplicative,  // FloorDiv
};

// Returns null for an operand that must stay whole. Source parentheses stop the flattening: `(a +
// b) * c` gives the three parts `(a + b)`, `*` and `c`. Without them, `a * b + c` dissolves into
// five parts, and operator precedence alone restores the structure later.
const PyExpr* flattenable(const PyExpr& expr, const PythonFormatContext& context) {
  switch (expr.kind()) {
    case ExprKind::BinOp:
    case ExprKind::Compare:
    case ExprKind::BoolOp:
      return has_source_parentheses(expr, context) ? nullptr : &expr;
    default:
      return nullptr;
  }
}

// Pushes the parts of `node` onto the work stack in reverse, so that they
// pop in source order.
void expand(const ExprBinOp& node, std::span<const SourceComment> leading, std::span<const SourceComment> trailing,
            const PythonFormatContext& context, BinaryLikeSequence& work, BinaryLikeSequence&) {
  // The node's outer comments go to its outermost operands, leading ones to the left and trailing
  // ones to the right, because the node itself has no part in the sequence. Its dangling comments
  // go with the operator.
  work.push(BinaryLikePart::right(*node.right, trailing));
  work.push(BinaryLikePart::op(OperatorSymbol::binary(node.op), context.comments->dangling_comments(NodeRef(node))));
  work.push(BinaryLikePart::left(*node.left, leading));
}

void expand(const ExprCompare& node, std::span<const SourceComment> leading, std::span<const SourceComment> trailing,
            const PythonFormatContext&, BinaryLikeSequence& work, BinaryLikeSequence& sequence) {
  const size_t n = node.ops.size();
  // The loop below indexes both lists with the same i, so unequal lengths would pair operators
  // with the wrong operands or read past the end.
  if (n != node.comparators.size()) stop("Compare expression with an unbalanced number of comparators and operations.");
  // n operators, n comparators and the left operand make 2n + 1 parts: `a < b < c` has n = 2 and
  // needs 5.
  sequence.reserve_additional(2 * n + 1);
  work.reserve_additional(2 * n + 1);
  for (size_t i = n; i-- > 0;) {
    const PyExpr& comparator = node.comparators[i];
    work.push(i + 1 == n ? BinaryLikePart::right(comparator, trailing) : BinaryLikePart::middle(comparator));
    work.push(BinaryLikePart::op(OperatorSymbol::comparator(node.ops[i]), {}));
  }
  work.push(BinaryLikePart::left(*node.left, leading));
}

void expand(const ExprBoolOp& node, std::span<const SourceComment> leading, std::span<const SourceComment> trailing,
            const PythonFormatContext&, BinaryLikeSequence& work, BinaryLikeSequence& sequence) {
  const size_t n = node.values.size();
  // With no values, 2 * n - 1 would wrap around and values[0] would not exist.
  if (n == 0) return;
  sequence.reserve_additional(2 * n - 1);
  work.reserve_additional(2 * n - 1);
  // Stops at 1 because the first value has no operator before it; it is pushed last, as the left
  // part, and so pops first. For `a and b and c` the pushes are c, and, b, and, a.
  for (size_t i = n; i-- > 1;) {
    const PyExpr& value = node.values[i];
    work.push(i + 1 == n ? BinaryLikePart::right(value, trailing) : BinaryLikePart::middle(value));
    work.push(BinaryLikePart::op(OperatorSymbol::boolean(node.op), {}));
  }
  work.push(BinaryLikePart::left(node.values[0], leading));
}

// Picks the overload for the node's kind. Callers pass only what flattenable let through, so
// another kind here means the two switches have drifted apart.
void expand(const PyExpr& node, std::span<const SourceComment> leading, std::span<const SourceComment> trailing,
            const PythonFormatContext& context, BinaryLikeSequence& work, BinaryLikeSequence& sequence) {
  switch (node.kind()) {
    case ExprKind::BinOp:
      return expand(node.as<ExprBinOp>(), leading, trailing, context, work, sequence);
    case ExprKind::Compare:
      return expand(node.as<ExprCompare>(), leading, trailing, context, work, sequence);
    case ExprKind::BoolOp:
      return expand(node.as<ExprBoolOp>(), leading, trailing, context, work, sequence);
    default:
      stop("internal error: entered unreachable code: not a binary-like expression");
  }
}

// Pushes the parts waiting on `pending` onto `sequence` in source order.
void drain(BinaryLikeSequence& pending, const PythonFormatContext& context, BinaryLikeSequence& sequence) {
  // push_operand may put the parts of a nested operation back on `pending`, so the loop runs until
  // the stack is really empty. For `a + b * c`, popping the right operand `b * c` pushes c, * and
  // b, which come out next as b, * and c. Nesting thus costs stack entries rather than call depth.
  while (!pending.empty()) {
    // Held by value: push_operand can push onto `pending` while still reading this part, which
    // would overwrite or move the slot it came from.
    const BinaryLikePart part = pending.pop();
    if (part.is_operand()) {
      push_operand(part, context, pending, sequence);
    } else {
      sequence.push(part);
    }
  }
}

template <class Node>
void flatten(const Node& node, std::span<const SourceComment> leading, std::span<const SourceComment> trailing,
             const PythonFormatContext& context, BinaryLikeSequence& sequence) {
  BinaryLikeSequence pending;
  expand(node, leading, trailing, context, pending, sequence);
  drain(pending, context, sequence);
}

[[noreturn]] void wrong_part(const BinaryLikePart& part) {
  if (part.is_operator()) stop("Expected operand but found operator " + debug_text(part) + ".");
  stop("Expected operator but found operand " + debug_text(part) + ".");
}

// Enforces the alternation the writers rely on: an operator at an operand position stops the run
// instead of being read as an expression. The index itself is not checked.
const BinaryLikePart& operand_at(std::span<const BinaryLikePart> slice, size_t i) {
  if (!slice[i].is_operand()) wrong_part(slice[i]);
  return slice[i];
}

// The first token after trivia in `range` is `kind`.
bool next_token_is(std::string_view source, TextSize start, TextSize end, SimpleTokenKind kind) {
  if (start > end) stop("assertion failed: start.raw <= end.raw");
  SimpleTokenizer tokens = simple_tokenizer_new(source, TextRange(start, end));
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    if (is_trivia(token->kind)) continue;
    return token->kind == kind;
  }
  // Nothing but trivia lay in the range. This is the result for a comment directly before its
  // operand, with no parenthesis between them.
  return false;
}

}  // namespace

// Follows attribute values and unary operands down to the innermost expression: `-a.b` passes
// through the minus and the attribute to the name `a` and is simple. `f(x).b` ends at a call and
// `not a` is refused outright, so neither is. Source parentheses are not looked at here;
// format_chain_slice tests them separately.
bool is_simple_power_operand(const PyExpr& expr) {
  const PyExpr* e = &expr;
  for (;;) {
    switch (e->kind()) {
      case ExprKind::Name:
      case ExprKind::NumberLiteral:
      case ExprKind::BooleanLiteral:
      case ExprKind::NoneLiteral:
        return true;
      case ExprKind::Attribute:
        e = e->as<ExprAttribute>().value.get();
        break;
      case ExprKind::UnaryOp: {
        const ExprUnaryOp& unary = e->as<ExprUnaryOp>();
        if (unary.op == UnaryOperator::Not) return false;
        e = unary.operand.get();
        break;
      }
      default:
        return false;
    }
  }
}

namespace {

// The break before a simple power's operator: a soft line only where the
// enclosing parentheses break.
void simple_power_break(PyFormatter& f) {
  // At other nesting levels nothing at all is written, so the operator stays attached to its left
  // operand, as in `x**2`. A line break there would have no parentheses around it and would end
  // the Python statement.
  const NestingLevel level = f.context().node_level;
  if (level.tag == NestingLevel::Tag::Expression && level.group != GroupId::None) {
    f.write_element(E::start_conditional_content({level.group, PrintMode::Expanded}));
    f.write_element(E::line(LineMode::Soft));
    f.write_element(E::end(TagKind::ConditionalContent));
  } else if (level.tag == NestingLevel::Tag::InsideParentheses) {
    f.write_element(E::line(LineMode::Soft));
  }
}

// The space after a simple power's operator: only when the line break
// before the operator breaks (then the operator starts a line and is
// followed by a space as every other operator is). That break belongs to the
// chain's own group, so the space asks that group, not the enclosing
// parentheses: those may break while the chain stays on one line.
void simple_power_space(PyFormatter& f) {
  const NestingLevel level = f.context().node_level;
  // These are the same two cases in which simple_power_break writes a line, and the conditions
  // have to stay in step. Where no line was written the operator cannot start one, so it needs no
  // space after it.
  const bool breakable = (level.tag == NestingLevel::Tag::Expression && level.group != GroupId::None) ||
                         level.tag == NestingLevel::Tag::InsideParentheses;
  if (!breakable) return;
  f.write_element(E::start_conditional_content({GroupId::None, PrintMode::Expanded}));
  f.write_element(E::space());
  f.write_element(E::end(TagKind::ConditionalContent));
}

// Writes a sub-slice: one operand bare, more in a group of their own.
FormatResult write_sub_slice(PyFormatter& f, std::span<const BinaryLikePart> slice) {
  if (slice.size() == 1) return format_binary_like_operand(f, operand_at(slice, 0));
  return parenthesized_only_group(f, binary_like_slice_format{slice});
}

// An operand that is an implicit concatenation of strings written without
// parentheses of its own.
bool is_string_operand(const BinaryLikePart& part, const PythonFormatContext& context) {
  // Only valid for an operand, since it reads the part's expression. A concatenation in its own
  // parentheses does not count: it is written as a unit like other parenthesized operands.
  return is_implicit_concatenated(*part.expression) && !has_source_parentheses(*part.expression, context);
}

// The chain with concatenated string operands: one group holds the whole
// chain, so that the strings break (each part on its own line) before the
// operators do; the operands between two strings form groups of their own.
// `first_string` is the position of the first string operand.
FormatResult format_string_chain(PyFormatter& f, std::span<const BinaryLikePart> chain, size_t first_string) {
  const PythonFormatContext& context = f.context();
  parenthesized_only_group_start(f);
  // Opens the group for the operands before the first string. The first pass of the loop closes
  // it, after writing those operands and the operator that follows them.
  if (first_string > 0) parenthesized_only_group_start(f);
  std::optional<size_t> last;  // the operator after the previous string
  bool rest_open = false;      // the string before had an operator after it
  for (size_t i = first_string; i < chain.size(); i += 2) {
    const BinaryLikePart& s = operand_at(chain, i);
    if (!is_string_operand(s, context)) continue;
    if (i > 0) {
      const BinaryLikePart& op = chain[i - 1];
      if (!op.is_operator()) wrong_part(op);
      // The operator before this string was already written when the previous string was handled,
      // as in `"a" "b" + "c" "d"`. Only the group opened ahead of that operator is left to close.
      if (last == i - 1) {
        parenthesized_only_group_end(f);
      } else {
        // The operands since the previous string's operator, or since the start of the chain. In
        // `a + "x" "y" + b + "z" "w"` the first string is at 2, with no earlier operator, so the
        // slice is [a]; the second is at 6 with last = 3, so start is 4 and the slice is [b].
        const size_t start = last ? *last + 1 : 0;
        const std::span<const BinaryLikePart> left = chain.subspan(start, i - 1 - start);
        TOLVO_TRY_VOID(format_leading_comments(f, operand_at(left, 0).leading_comments()));
        TOLVO_TRY_VOID(format_chain_slice(f, left));
        TOLVO_TRY_VOID(format_trailing_comments(f, operand_at(left, left.size() - 1).trailing_comments()));
        parenthesized_only_line_break(f, true);
        TOLVO_TRY_VOID(write_chain_operator(f, op));
        parenthesized_only_group_end(f);
        // A comment runs to the end of its line, so a string following one has to start on a new
        // line.
        const bool hard = operand_has_bare_leading_comments(s, context) || !op.comments.empty();
        f.write_element(hard ? E::line(LineMode::Hard) : E::space());
      }
    }
    const LeadingDanglingTrailing comments = context.comments->leading_dangling_trailing(expr_as_node(*s.expression));
    // At position 0 these would be the leading comments of the whole chain, which
    // format_binary_like passes as empty.
    if (i > 0) TOLVO_TRY_VOID(format_leading_comments(f, s.leading_comments()));
    TOLVO_TRY_VOID(format_leading_comments(f, comments.leading));
    TOLVO_TRY_VOID(format_implicit_concatenation(f, *s.expression));
    TOLVO_TRY_VOID(format_trailing_comments(f, comments.trailing));
    if (i > 0) {
      TOLVO_TRY_VOID(format_trailing_comments(f, s.trailing_comments()));
      f.write_element(E::flush_line_suffixes());
    }
    rest_open = false;
    // A chain ends with an operand, so a string at the last position has no operator after it and
    // no further group to open.
    if (i + 1 >= chain.size()) break;
    const BinaryLikePart& op = chain[i + 1];
    if (!op.is_operator()) wrong_part(op);
    parenthesized_only_group_start(f);
    const BinaryLikePart& r = operand_at(chain, i + 2);
    const bool bare_comments = operand_has_bare_leading_comments(r, context);
    if (bare_comments) {
      // The break comes after the operator in this case, ahead of the operand's comments, so the
      // operator stays on the string's line.
      f.write_element(E::space());
    } else {
      parenthesized_only_line_break(f, true);
    }
    TOLVO_TRY_VOID(write_chain_operator(f, op));
    // An operand with its own parentheses needs no hard break for its comments here:
    // format_binary_like_operand writes those standing before the "(" itself. Comments on the
    // operator force the break either way.
    const bool hard = (bare_comments && !has_source_parentheses(*r.expression, context)) || !op.comments.empty();
    f.write_element(hard ? E::line(LineMode::Hard) : E::space());
    last = i + 1;
    rest_open = true;
  }
  // Operands after the last string are still unwritten, and the group opened before their operator
  // is still open. In `"x" "y" + b + c` last is 1, so the slice from 2 on is written as `b + c`.
  // When the chain ends in a string, there is nothing left to write or close.
  if (rest_open) {
    TOLVO_TRY_VOID(format_chain_slice(f, chain.subspan(*last + 1)));
    parenthesized_only_group_end(f);
  }
  parenthesized_only_group_end(f);
  return {};
}
}  // namespace

std::string_view OperatorSymbol::text() const {
  switch (kind) {
    case OperatorSymbolKind::Binary:
      return kBinaryText[value];
    case OperatorSymbolKind::Comparator:
      return kCompareText[value];
    case OperatorSymbolKind::Bool:
      return kBoolText[value];
  }
  return {};
}

// Comparators share one level, and so do `and` and `or`. `a or b and c` is therefore split at both
// operators at once, without a group around `b and c`.
OperatorPrecedence operator_precedence(OperatorSymbol symbol) {
  switch (symbol.kind) {
    case OperatorSymbolKind::Binary:
      return kBinaryPrecedence[symbol.value];
    case OperatorSymbolKind::Comparator:
      return OperatorPrecedence::Comparator;
    case OperatorSymbolKind::Bool:
      return OperatorPrecedence::Boolean;
  }
  return OperatorPrecedence::None;
}

void BinaryLikeSequence::reserve_additional(size_t additional) {
  // Compares by subtraction so that the check itself cannot overflow.
  if (additional > std::numeric_limits<size_t>::max() - size_) stop("capacity overflow");
  if (size_ + additional > capacity_) grow(size_ + additional);
}

void BinaryLikeSequence::grow(size_t needed) {
  // Bounds the capacity after rounding up as well. For needed of 2 or more, bit_ceil gives at most
  // 2 * (needed - 1), so with M as the largest element count that fits, a needed of M / 2 + 1
  // still rounds to no more than M.
  if (needed > (std::numeric_limits<size_t>::max() / sizeof(BinaryLikePart)) / 2 + 1) stop("capacity overflow");
  // Rounding to a power of two, such as 5 to 8, keeps repeated pushes from reallocating each time.
  const size_t capacity = std::bit_ceil(needed);
  auto buffer = std::make_unique_for_overwrite<BinaryLikePart[]>(capacity);
  // Has to run before heap_ is replaced, because that assignment frees the previous heap buffer.
  std::copy_n(data(), size_, buffer.get());
  heap_ = std::move(buffer);
  capacity_ = capacity;
}

// A leaf goes straight to the output; an operation without parentheses is replaced by its own
// parts on `pending`. Its tag decides where the comments for the two ends come from: a left
// operand passes on the leading comments it carries, a right operand the trailing ones, and the
// remaining sides are looked up on the nested node.
void push_operand(const BinaryLikePart& operand, const PythonFormatContext& context, BinaryLikeSequence& pending,
                  BinaryLikeSequence& sequence) {
  const PyExpr* nested = flattenable(*operand.expression, context);
  if (nested == nullptr) {
    sequence.push(operand);
    return;
  }
  const CommentsMap& map = context.comments.map();
  const NodeRef node = expr_as_node(*nested);
  switch (operand.tag) {
    case BinaryLikePartTag::Left:
      expand(*nested, operand.comments, map.trailing_comments_of(node), context, pending, sequence);
      break;
    case BinaryLikePartTag::Middle:
      expand(*nested, map.leading_comments(node), map.trailing_comments_of(node), context, pending, sequence);
      break;
    default:
      expand(*nested, map.leading_comments(node), operand.comments, context, pending, sequence);
      break;
  }
}

void flatten_binary_operation(const ExprBinOp& node, std::span<const SourceComment> leading,
                              std::span<const SourceComment> trailing, const PythonFormatContext& context,
                              BinaryLikeSequence& sequence) {
  flatten(node, leading, trailing, context, sequence);
}

void flatten_comparison(const ExprCompare& node, std::span<const SourceComment> leading,
                        std::span<const SourceComment> trailing, const PythonFormatContext& context,
                        BinaryLikeSequence& sequence) {
  flatten(node, leading, trailing, context, sequence);
}

void flatten_boolean_operation(const ExprBoolOp& node, std::span<const SourceComment> leading,
                               std::span<const SourceComment> trailing, const PythonFormatContext& context,
                               BinaryLikeSequence& sequence) {
  flatten(node, leading, trailing, context, sequence);
}

// Taking the maximum finds the loosest operator only while looser operators have larger enum
// values and None the smallest. A slice without operators, such as a single operand, gives None.
OperatorPrecedence highest_operator_precedence(std::span<const BinaryLikePart> slice) {
  OperatorPrecedence highest = OperatorPrecedence::None;
  for (size_t i = 0; i < slice.size(); ++i) {
    if (!slice[i].is_operator()) continue;
    // Operands take the even positions, so an operator at one means the sequence was built
    // wrongly.
    if (i % 2 == 0) stop("Operator indices must be odd positions");
    highest = std::max(highest, operator_precedence(slice[i].symbol));
  }
  return highest;
}

FormatResult format_binary_like_operand(PyFormatter& f, const BinaryLikePart& operand) {
  const PyExpr& expr = *operand.expression;
  const PythonFormatContext& context = f.context();
  if (!has_source_parentheses(expr, context)) return maybe_parenthesize_expression(f, expr, ParenthesesMode::Never);
  const LeadingDanglingTrailing comments = context.comments->leading_dangling_trailing(expr_as_node(expr));
  const std::string_view source = context.source;
  // Leading comments up to the last one before the "(" go before it; the
  // rest are inside the parentheses.
  for (size_t i = comments.leading.size(); i-- > 0;) {
    const SourceComment& comment = comments.leading[i];
    if (comment.formatted) continue;
    if (next_token_is(source, comment.range().end(), expr.range().start(), SimpleTokenKind::LParen)) {
      TOLVO_TRY_VOID(format_leading_comments(f, comments.leading.first(i + 1)));
      break;
    }
  }
  // Trailing comments from the first one after the ")" on go after it; they
  // are held back from the expression's own writing.
  std::vector<const SourceComment*> after;
  for (size_t i = 0; i < comments.trailing.size(); ++i) {
    const SourceComment& comment = comments.trailing[i];
    if (comment.formatted) continue;
    if (next_token_is(source, expr.range().end(), comment.range().start(), SimpleTokenKind::RParen)) {
      for (const SourceComment& later : comments.trailing.subspan(i)) {
        if (later.formatted) continue;
        // Marked as already written so that formatting the expression leaves it alone; the pointer
        // is kept to write it after the ")".
        later.mark_formatted();
        after.push_back(&later);
      }
      break;
    }
  }
  FormatResult result = maybe_parenthesize_expression(f, expr, ParenthesesMode::Always);
  // Clears the temporary marks before the result is checked, so a failed format does not leave
  // unwritten comments marked as done. The marks also have to be gone before the comments are
  // written below.
  for (const SourceComment* comment : after) comment->formatted = false;
  TOLVO_TRY_VOID(result);
  for (const SourceComment* comment : after) TOLVO_TRY_VOID(format_trailing_comments(f, std::span(comment, 1)));
  return {};
}

// Tells the writers whether comments stand between the operator and this operand, which calls for
// a new line after the operator. A left operand carries such comments on its part; for others they
// are looked up on the expression. With source parentheses only comments before the "(" count, as
// those inside do not separate the operator from the operand.
bool operand_has_bare_leading_comments(const BinaryLikePart& operand, const PythonFormatContext& context) {
  if (operand.tag == BinaryLikePartTag::Left) return !operand.comments.empty();
  const PyExpr& expr = *operand.expression;
  const std::span<const SourceComment> leading = context.comments->leading_comments(expr_as_node(expr));
  if (!has_source_parentheses(expr, context)) return !leading.empty();
  for (const SourceComment& comment : leading) {
    if (comment.formatted) continue;
    if (next_token_is(context.source, comment.range().end(), expr.range().start(), SimpleTokenKind::LParen))
      return true;
  }
  return false;
}

// When the operator has comments, the caller must follow this with a hard line, or the next
// operand would land on the comment's line.
FormatResult write_chain_operator(PyFormatter& f, const BinaryLikePart& op) {
  f.write_element(E::static_text(op.symbol.text()));
  return format_trailing_comments(f, op.comments);
}

// Splits the slice, which must not be empty, at each operator of the loosest precedence. For `a +
// b * c - d` that is Additive: k = 1 writes [a] and `+`, k = 3 is skipped because `*` binds
// tighter, k = 5 writes [b * c] and `-`, and [d] remains. The groups for tighter runs let `b * c`
// stay on one line while the chain around it breaks.
FormatResult format_chain_slice(PyFormatter& f, std::span<const BinaryLikePart> slice) {
  if (slice.size() == 1) return format_binary_like_operand(f, operand_at(slice, 0));
  const OperatorPrecedence loosest = highest_operator_precedence(slice);
  const PythonFormatContext& context = f.context();
  size_t start = 0;  // the first part after the last visited operator
  for (size_t k = 1; k < slice.size(); k += 2) {
    const BinaryLikePart& op = slice[k];
    if (!op.is_operator()) wrong_part(op);
    if (operator_precedence(op.symbol) != loosest) continue;
    const std::span<const BinaryLikePart> left = slice.subspan(start, k - start);
    if (k + 1 >= slice.size()) stop("internal error: entered unreachable code: Expected an operand");
    const BinaryLikePart& right = operand_at(slice, k + 1);
    const BinaryLikePart& left_first = operand_at(left, 0);
    const BinaryLikePart& left_last = operand_at(left, left.size() - 1);
    TOLVO_TRY_VOID(format_leading_comments(f, left_first.leading_comments()));
    TOLVO_TRY_VOID(write_sub_slice(f, left));
    TOLVO_TRY_VOID(format_trailing_comments(f, left_last.trailing_comments()));
    // A power is written tight, as in `x.a**2`, only if the parts on both sides are simple and
    // unparenthesized; `f(x) ** 2` keeps its spaces. In `a ** b ** c` each operator is judged by
    // its direct neighbours alone.
    const bool simple_power = op.symbol.is_pow() && is_simple_power_operand(*left_last.expression) &&
                              is_simple_power_operand(*right.expression) &&
                              !has_source_parentheses(*left_last.expression, context) &&
                              !has_source_parentheses(*right.expression, context);
    if (simple_power) {
      simple_power_break(f);
    } else {
      parenthesized_only_line_break(f, true);
    }
    TOLVO_TRY_VOID(write_chain_operator(f, op));
    // Tested before the spacing choices because a comment after the operator needs a new line even
    // in a simple power.
    if (!op.comments.empty() || operand_has_bare_leading_comments(right, context)) {
      f.write_element(E::line(LineMode::Hard));
    } else if (simple_power) {
      simple_power_space(f);
    } else {
      f.write_element(E::space());
    }
    start = k + 1;
  }
  const std::span<const BinaryLikePart> rest = slice.subspan(start);
  // The trailing comments of the last part are left to the caller: the loop writes them for a left
  // run, and at the end of the whole chain they are the root's, passed as empty.
  TOLVO_TRY_VOID(format_leading_comments(f, operand_at(rest, 0).leading_comments()));
  return write_sub_slice(f, rest);
}

// The flavour must match the expression's kind, since it selects the cast. The empty spans keep
// the root's own leading and trailing comments out of the chain; only those of nested operations
// are carried on parts.
FormatResult format_binary_like(PyFormatter& f, BinaryLikeFlavour flavour, const PyExpr& expr) {
  BinaryLikeSequence sequence;
  const PythonFormatContext& context = f.context();
  switch (flavour) {
    case BinaryLikeFlavour::BinaryOperation:
      flatten_binary_operation(expr.as<ExprBinOp>(), {}, {}, context, sequence);
      break;
    case BinaryLikeFlavour::Comparison:
      flatten_comparison(expr.as<ExprCompare>(), {}, {}, context, sequence);
      break;
    case BinaryLikeFlavour::BooleanOperation:
      flatten_boolean_operation(expr.as<ExprBoolOp>(), {}, {}, context, sequence);
      break;
  }
  const std::span<const BinaryLikePart> chain = sequence.parts();
  if (flavour != BinaryLikeFlavour::BooleanOperation) {
    // Only even positions hold operands. The first match is passed on because everything before it
    // is written as one leading group.
    for (size_t i = 0; i < chain.size(); i += 2)
      if (is_string_operand(operand_at(chain, i), context)) return format_string_chain(f, chain, i);
  }
  return parenthesized_only_group(f, binary_like_slice_format{chain});
}

}  // namespace vesk
