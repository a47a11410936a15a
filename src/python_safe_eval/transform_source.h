// The safe-evaluation service: rewriting one Python expression given as text
// into sandbox calls, with the variables it reads, the names it binds with
// `:=` and its comments.
//
//   auto text = safe_eval("my_var + 1");
//   // "variable(context, source, (0, 6), 'my_var') + 1"
//
//   auto found = transform_source("a + b  # sum");
//   // found->variables: "a" at 0..1, "b" at 4..5; found->comments: "# sum"
//
// Failures are message strings that begin with "Parse error: ",
// "Validation Error: " or "SyntaxError: ".
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "python_safe_eval/comments.h"
#include "vesk_python_ast/expr.h"

namespace tolvo::safe_eval {

/// A variable read, or a name bound by `:=`, in the caller's text.
struct NameRecord {
  /// The name as written in the caller's text (a non-ASCII name the parser
  /// normalised keeps its written characters).
  std::string text;
  /// Byte offsets of the name in the caller's text.
  size_t start = 0;
  size_t end = 0;
  /// One-based line and column (in characters) of `start`.
  size_t line = 1;
  size_t column = 1;
};

/// What `transform_source` finds in one expression.
struct TransformedSource {
  /// One record per variable read that became a `variable` call, repeated
  /// reads included, sorted by `start`. Names bound by the expression's own
  /// lambdas and comprehensions are not variables.
  std::vector<NameRecord> variables;
  /// One record per name bound by an assignment expression, sorted by `start`.
  std::vector<NameRecord> assignments;
  /// The comments in the order they occur.
  std::vector<CommentRecord> comments;
  /// The rewritten expression (ranges in the wrapped text, except the nodes
  /// of sandbox calls, which hold ranges of the caller's text).
  vesk::PyExpr expression;
};

/// What `read_source` finds in one expression: the records of
/// `TransformedSource` without the rewrite.
struct SourceFindings {
  std::vector<NameRecord> variables;
  std::vector<NameRecord> assignments;
  std::vector<CommentRecord> comments;
};

/// Parses `source` wrapped as "(\n" + source + "\n)" (so it may span lines
/// and `x := 1` needs no parentheses of its own), rewrites it into sandbox
/// calls and collects its variables, assignment names and comments. An
/// empty, blank or comment-only `source` is the empty tuple. Fails with the
/// parse error (`parse_safe_expression`) or with the message of the refusal
/// that stands (`Transformer`); nothing else is returned then.
std::expected<TransformedSource, std::string> transform_source(std::string_view source);

/// The variables, assignment names and comments of `source`, and its
/// failure, exactly as `transform_source` gives them, read without building
/// the rewrite: for callers that need what an expression reads, not the
/// expression.
std::expected<SourceFindings, std::string> read_source(std::string_view source);

/// The rewrite of `source` as `transform_source` makes it, printed as Python
/// text by the source generator. Unlike `transform_source`, fails for a
/// `source` without an expression (empty, blank or only comments) with
/// "Parse error: Expected an expression at byte range n..n", n being the
/// length of `source`.
std::expected<std::string, std::string> safe_eval(std::string_view source);

}  // namespace tolvo::safe_eval
