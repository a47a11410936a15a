// Helpers that relate syntax nodes to the tokens of the same parse: the tokens
// inside a range, the parentheses around an expression, the comment and
// parenthesised ranges of a whole token list, and the indentation of own-line
// comments after a node.
//
// Offsets handed in must lie on token boundaries (node ranges always do); an
// offset inside a token stops the call with "Offset {offset} is inside token
// `{token debug text}`".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/token.h"

namespace vesk {

/// The ranges of all comment tokens of a source, in source order.
using CommentRanges = std::vector<TextRange>;

struct CommentAndParenRanges;

/// The ranges enclosed by matched pairs of parentheses (not brackets or
/// braces): for each pair holding at least one token other than a comment or
/// non-logical newline, the range from its first such token to its last.
class ParenthesizedRanges {
 public:
  /// The pair (start, end) looked up by `is_parenthesized_range`.
  using key_type = TextRange;

  /// Whether `range` is exactly one of the enclosed ranges.
  bool contains(TextRange range) const;
  size_t size() const { return count_; }

 private:
  friend CommentAndParenRanges collect_comment_and_paren_ranges(std::span<const PyToken> tokens);
  static uint64_t key(TextRange range) { return uint64_t{range.start()} << 32 | range.end(); }
  // The keys, sorted and unique: in `inline_keys_` when they fit (most
  // texts have few pairs, so collecting them allocates nothing), else in
  // `spilled_keys_`.
  std::span<const uint64_t> keys() const {
    return count_ <= kInlineKeys ? std::span<const uint64_t>(inline_keys_, count_) : std::span(spilled_keys_);
  }

  static constexpr uint32_t kInlineKeys = 6;
  uint32_t count_ = 0;
  uint64_t inline_keys_[kInlineKeys] = {};
  std::vector<uint64_t> spilled_keys_;
};

struct CommentAndParenRanges {
  CommentRanges comments;
  ParenthesizedRanges parenthesized;
};

/// The tokens that lie inside `range`, found by binary search. Zero-width
/// tokens on either boundary are not included.
std::span<const PyToken> tokens_in_range(std::span<const PyToken> tokens, TextRange range);

/// Yields, innermost first, the ranges (from `(` to `)`) of the parenthesis
/// pairs that directly enclose an expression. With a `parent`, only tokens up
/// to the parent's end are looked at (for an `Arguments` parent, up to the
/// end less one, so that a call's own parentheses never count).
class ParenthesesAroundExpr {
 public:
  /// Stops when a boundary of the expression lies inside a token, and with
  /// "assertion failed: start.raw <= end.raw" when the expression ends after
  /// the parent's end point.
  ParenthesesAroundExpr(const PyExpr& expr, NodeRef parent, std::span<const PyToken> tokens);

  /// The next enclosing pair, or nullopt when there is none.
  std::optional<TextRange> next();

 private:
  std::span<const PyToken> following_;  // tokens after the expression, nearest first
  std::span<const PyToken> preceding_;  // tokens before it, nearest last
};

inline ParenthesesAroundExpr parentheses_around_expr(const PyExpr& expr, NodeRef parent,
                                                     std::span<const PyToken> tokens) {
  return ParenthesesAroundExpr(expr, parent, tokens);
}

/// The comment ranges and the parenthesised ranges of a whole token list, in
/// one pass.
CommentAndParenRanges collect_comment_and_paren_ranges(std::span<const PyToken> tokens);

/// The smallest indentation, in bytes, of the comments that stand on their own
/// lines between the line after `node` and `offset`; 0 when there is none.
/// Stops with "assertion failed: start.raw <= end.raw" when `offset` lies
/// before the start of the line after the node.
uint32_t min_own_line_comment_indentation(NodeRef node, TextSize offset, std::string_view source);

}  // namespace vesk
