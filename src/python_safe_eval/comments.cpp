// The comments of a transformed expression, from the parser's tokens.
#include "python_safe_eval/comments.h"

namespace tolvo::safe_eval {

using namespace vesk;

// Walks the parser's tokens once and turns each comment token into a record, taking the text from
// the wrapped text and the places from `positions`.
std::vector<CommentRecord> collect_comments(std::string_view wrapped, const PyTokens& tokens,
                                            CallerPositions& positions) {
  std::vector<CommentRecord> comments;
  for (const PyToken& token : tokens) {
    if (token.kind != PyTokenKind::Comment) continue;
    const TextSize hash = token.start();
    const std::string_view text = token.range.slice(wrapped);
    const vesk::LineCol at = positions.location_of(hash);
    // The "#" is one byte, so `hash + 1` is a character boundary, as `location_of` requires, even
    // before a multi-byte character. A bare "#" gives empty content that starts at its end.
    const vesk::LineCol content_at = positions.location_of(hash + 1);
    const size_t end = positions.offset_of(token.end());
    comments.push_back(CommentRecord{
        .comment = std::string(text),
        .start = positions.offset_of(hash),
        .end = end,
        .line = at.line,
        .column = at.column,
        .content = std::string(text.substr(1)),
        .content_start = positions.offset_of(hash + 1),
        .content_end = end,
        .content_line = content_at.line,
        .content_column = content_at.column,
    });
  }
  return comments;
}

}  // namespace tolvo::safe_eval
