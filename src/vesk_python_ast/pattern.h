// Patterns of `case` clauses: Pattern with its 8 kinds and the argument
// records of class patterns.
//
// Every pattern record starts with `node_index` then `range`; the argument
// records start with `range` then `node_index`. Child expressions and
// patterns are boxed, except the pattern of a PatternKeyword (in place).
#pragma once

#include <cstdint>
#include <optional>

#include "vesk_python_ast/expr.h"

namespace vesk {

class Pattern;
struct PatternKeyword;

/// The keyword of a singleton pattern.
enum class Singleton : uint8_t { None, True, False };

/// The parenthesised sub-patterns of a class pattern.
struct PatternArguments {
  TextRange range;
  NodeIndex node_index;
  /// Positional sub-patterns.
  ThinList<Pattern> patterns;
  ThinList<PatternKeyword> keywords;
};

/// A literal or dotted-name value pattern.
struct PatternMatchValue {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> value;
};

/// `None`, `True` or `False`.
struct PatternMatchSingleton {
  NodeIndex node_index;
  TextRange range;
  Singleton value;
};

/// A sequence pattern in brackets or parentheses.
struct PatternMatchSequence {
  NodeIndex node_index;
  TextRange range;
  ThinList<Pattern> patterns;
};

/// A mapping pattern; `keys` and `patterns` pair up by position, `rest` is the
/// name after `**`.
struct PatternMatchMapping {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyExpr> keys;
  ThinList<Pattern> patterns;
  std::optional<Identifier> rest;
};

/// A class pattern `cls(...)`.
struct PatternMatchClass {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> cls;
  PatternArguments arguments;
};

/// `*name` in a sequence pattern; no name for `*_`.
struct PatternMatchStar {
  NodeIndex node_index;
  TextRange range;
  std::optional<Identifier> name;
};

/// `pattern as name`, a capture `name`, or the wildcard `_` (neither).
struct PatternMatchAs {
  NodeIndex node_index;
  TextRange range;
  OptBox<Pattern> pattern;
  std::optional<Identifier> name;
};

/// Alternatives separated by `|`.
struct PatternMatchOr {
  NodeIndex node_index;
  TextRange range;
  ThinList<Pattern> patterns;
};

enum class PatternKind : uint8_t { MatchValue, MatchSingleton, MatchSequence, MatchMapping, MatchClass, MatchStar, MatchAs, MatchOr };

using PatternUnion = NodeUnion<PatternKind, PatternMatchValue, PatternMatchSingleton, PatternMatchSequence,
                                 PatternMatchMapping, PatternMatchClass, PatternMatchStar, PatternMatchAs, PatternMatchOr>;

/// One pattern: the record of its kind, held in place (see PyExpr).
class Pattern : public PatternUnion {
 public:
  using PatternUnion::PatternUnion;
  using PatternUnion::operator=;
};

static_assert(Pattern::kind_of<PatternMatchOr> == PatternKind::MatchOr);

/// `attr=pattern` in a class pattern.
struct PatternKeyword {
  TextRange range;
  NodeIndex node_index;
  Identifier attr;
  Pattern pattern;
};

}  // namespace vesk
