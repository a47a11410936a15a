// StatementStacks: the scratch stacks on which the statement grammar collects
// the items of its lists, and `take_above`, which moves a list's items off.
//
// A list under construction (the clauses of an `if`, the handlers of a
// `try`, the alternatives of an or-pattern, the names of an import...)
// pushes its items above the height it found on entry and, when it ends,
// moves exactly those into a list of exactly their number. Lists nested in
// it (a `try` inside an `except` body, a pattern inside a pattern) push
// above it and leave the stack as they found it, so one stack per record
// type serves a whole parse and allocates only while it grows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vesk_python_ast/stmt.h"
#include "vesk_support/stop.h"

namespace vesk {

/// Moves the items of `stack` from `base` to the top into a list allocated
/// once at their number (none for an empty run) and cuts the stack back to
/// `base`. `base` above the stack's height is a broken invariant.
template <class T>
ThinList<T> take_above(std::vector<T>& stack, size_t base) {
  VESK_ASSERT(base <= stack.size());
  ThinList<T> list;
  const size_t count = stack.size() - base;
  if (count == 0) return list;
  list.reserve(static_cast<uint32_t>(count));
  for (size_t i = base; i < stack.size(); ++i) list.emplace_back(std::move(stack[i]));
  stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
  return list;
}

/// The stacks of the statement grammar, owned by the parser.
struct StatementStacks {
  std::vector<ElifElseClause> clauses;
  std::vector<ExceptHandler> handlers;
  std::vector<Decorator> decorators;
  std::vector<WithItem> with_items;
  /// Parallel to `with_items` while a parenthesized `with` is tried: the
  /// item's expression was written in its own parentheses.
  std::vector<bool> with_items_in_parentheses;
  std::vector<MatchCase> cases;
  std::vector<Pattern> patterns;
  std::vector<PatternKeyword> pattern_keywords;
  std::vector<Alias> aliases;
  std::vector<Identifier> identifiers;
  std::vector<TypeParam> type_params;
  /// The text of dotted names (`a.b.c`) while they are read; cut back after
  /// each name.
  std::string text;
};

}  // namespace vesk
