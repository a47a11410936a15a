// The comments of a transformed expression.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "python_safe_eval/caller_positions.h"
#include "vesk_python_ast/token.h"

namespace tolvo::safe_eval {

/// One "#" comment of the caller's text. Offsets are byte offsets into the
/// caller's text, lines and columns one-based; the line break that ends the
/// comment belongs to neither range.
struct CommentRecord {
  /// "#" followed by `content`: the comment as written.
  std::string comment;
  /// The offset of the "#".
  size_t start = 0;
  /// The offset of the line break that ends the comment (or of the end of
  /// the caller's text).
  size_t end = 0;
  size_t line = 1;
  size_t column = 1;
  /// The text after the "#", not trimmed.
  std::string content;
  /// The offset just after the "#".
  size_t content_start = 0;
  /// Equal to `end`.
  size_t content_end = 0;
  size_t content_line = 1;
  size_t content_column = 1;
};

/// The comments among `tokens` (the tokens of the parse of the wrapped text
/// `positions` describes), in the order they occur. The comments come from
/// the lexer, so a "#" inside a string, or inside a string nested in an
/// f-string's replacement field, is never one, and a comment inside a
/// replacement field that spans lines is found.
std::vector<CommentRecord> collect_comments(std::string_view wrapped, const vesk::PyTokens& tokens,
                                            CallerPositions& positions);

}  // namespace tolvo::safe_eval
