// Tokens in a range, parentheses around an expression, and the comment and
// parenthesised ranges of a token list.
#include "vesk_python_ast/token_helpers.h"

#include <algorithm>
#include <string>

#include "vesk_support/thread_kept.h"

namespace vesk {
namespace {

[[noreturn]] void stop_inside_token(TextSize offset, const PyToken& token) {
  std::string message = "Offset ";
  message += std::to_string(offset);
  message += " is inside token `";
  message += debug_text(token);
  message += '`';
  stop(message);
}

bool is_trivia_token(const PyToken& token) {
  return token.kind == PyTokenKind::Comment || token.kind == PyTokenKind::NonLogicalNewline;
}

// The tokens from `offset` to the end: those ending at or before it are
// skipped, and the first one left must not start before it.
std::span<const PyToken> tokens_from(std::span<const PyToken> tokens, TextSize offset) {
  // The binary search needs tokens in source order without overlap, so that their ends never
  // decrease. With `offset` 4, a token 0..4 is skipped and a token 4..5 is kept.
  auto first = std::partition_point(tokens.begin(), tokens.end(),
                                    [offset](const PyToken& t) { return t.end() <= offset; });
  if (first != tokens.end() && first->start() < offset) stop_inside_token(offset, *first);
  return tokens.subspan(static_cast<size_t>(first - tokens.begin()));
}

}  // namespace

std::span<const PyToken> tokens_in_range(std::span<const PyToken> tokens, TextRange range) {
  std::span<const PyToken> after = tokens_from(tokens, range.start());
  auto last = std::partition_point(after.begin(), after.end(),
                                   [&](const PyToken& t) { return t.start() < range.end(); });
  std::span<const PyToken> inside = after.first(static_cast<size_t>(last - after.begin()));
  // Only the last token can cross the end, since each earlier one ends no later than the next one
  // starts.
  if (!inside.empty() && inside.back().end() > range.end()) stop_inside_token(range.end(), inside.back());
  return inside;
}

ParenthesesAroundExpr::ParenthesesAroundExpr(const PyExpr& expr, NodeRef parent, std::span<const PyToken> tokens) {
  TextRange range = expr.range();
  if (parent.is_none()) {
    // Without a parent nothing limits the search to the right, so for `a` in `f(a)` the call's own
    // parentheses are yielded.
    following_ = tokens_from(tokens, range.end());
  } else {
    TextSize end = node_range(parent).end();
    // The range of `Arguments` includes the call's parentheses. In `f(a)` it ends at 4, so the
    // limit becomes 3 and the `)` at 3..4 is left out.
    if (parent.kind() == NodeKind::Arguments) end -= 1;
    following_ = tokens_in_range(tokens, TextRange(range.end(), end));
  }
  auto first_after = std::partition_point(tokens.begin(), tokens.end(),
                                          [&](const PyToken& t) { return t.start() < range.start(); });
  // The parent sets no limit on this side; a pair needs both parentheses, so limiting `following_`
  // is enough.
  preceding_ = tokens.first(static_cast<size_t>(first_after - tokens.begin()));
  if (!preceding_.empty() && preceding_.back().end() > range.start()) stop_inside_token(range.start(), preceding_.back());
}

// Works outward by taking one parenthesis off each side per call: for `a` in `((a))` it yields
// 1..4, then 0..5. A failed call drops only trivia, so later calls return nullopt too.
std::optional<TextRange> ParenthesesAroundExpr::next() {
  while (!following_.empty() && is_trivia_token(following_.front())) following_ = following_.subspan(1);
  if (following_.empty() || following_.front().kind != PyTokenKind::Rpar) return std::nullopt;
  while (!preceding_.empty() && is_trivia_token(preceding_.back())) preceding_ = preceding_.first(preceding_.size() - 1);
  if (preceding_.empty() || preceding_.back().kind != PyTokenKind::Lpar) return std::nullopt;
  TextRange pair(preceding_.back().start(), following_.front().end());
  following_ = following_.subspan(1);
  preceding_ = preceding_.first(preceding_.size() - 1);
  return pair;
}

bool ParenthesizedRanges::contains(TextRange range) const {
  const std::span<const uint64_t> sorted = keys();
  return std::binary_search(sorted.begin(), sorted.end(), key(range));
}

namespace {

// The stacks of the scan, kept for the thread's next text: most texts are
// short, and the scan runs once per text.
struct ParenScanStacks {
  // The start of the first significant token inside each open parenthesis.
  std::vector<std::optional<TextSize>> open;
  // The keys as found, before sorting.
  std::vector<uint64_t> found;

  // Empties both; a stack that grew past 4,096 entries gives its room back.
  static void trim(ParenScanStacks& stacks) {
    stacks.open.clear();
    stacks.found.clear();
    // `clear` keeps the capacity; swapping with an empty temporary is what frees it.
    if (stacks.open.capacity() > 4096) std::vector<std::optional<TextSize>>().swap(stacks.open);
    if (stacks.found.capacity() > 4096) std::vector<uint64_t>().swap(stacks.found);
  }
};

}  // namespace

CommentAndParenRanges collect_comment_and_paren_ranges(std::span<const PyToken> tokens) {
  CommentAndParenRanges result;
  ThreadKept<ParenScanStacks>::Scratch stacks(&ParenScanStacks::trim);
  std::vector<std::optional<TextSize>>& open = stacks->open;
  std::vector<uint64_t>& found = stacks->found;
  TextSize last_significant_end = 0;
  for (const PyToken& token : tokens) {
    switch (token.kind) {
      case PyTokenKind::Comment:
        result.comments.push_back(token.range);
        continue;
      case PyTokenKind::NonLogicalNewline:
        continue;
      case PyTokenKind::Lpar:
        // An inner `(` is the first token of the pair around it. This must come before the push,
        // or the new entry would take its own `(` as content.
        if (!open.empty() && !open.back()) open.back() = token.start();
        open.emplace_back();
        break;
      case PyTokenKind::Rpar:
        if (!open.empty()) {
          std::optional<TextSize> first = open.back();
          open.pop_back();
          // `last_significant_end` still holds the end of the token before this `)`. For `((a))`
          // the first `)` records 2..3 and the second 1..4; `()` has no first token and records
          // nothing.
          if (first) found.push_back(ParenthesizedRanges::key(TextRange(*first, last_significant_end)));
        }
        break;
      default:
        if (!open.empty() && !open.back()) open.back() = token.start();
        break;
    }
    // Comments and non-logical newlines skip this line through `continue`, so one standing before
    // a `)` does not widen the range.
    last_significant_end = token.end();
  }
  // The start fills the key's high half, so numeric order is by start, then by end; the binary
  // search in `contains` depends on it.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  ParenthesizedRanges& parenthesized = result.parenthesized;
  // `keys()` picks the storage from `count_` alone, so the test below must use the same limit: 6
  // keys stay inline, 7 go to the vector.
  parenthesized.count_ = static_cast<uint32_t>(found.size());
  if (found.size() <= ParenthesizedRanges::kInlineKeys)
    std::copy(found.begin(), found.end(), parenthesized.inline_keys_);
  else
    parenthesized.spilled_keys_.assign(found.begin(), found.end());
  return result;
}

}  // namespace vesk
