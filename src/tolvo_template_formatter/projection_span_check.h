// The span check of the contract projection: a token must lie on character
// boundaries of its source and spell exactly the bytes it covers.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/projection.h"
#include "tolvo_template_parser/ast.h"

namespace tolvo::template_formatter {

inline ProjectionError invalid_span(std::string_view what, uint64_t start, uint64_t end, std::string_view source) {
  ProjectionError error;
  error.kind = ProjectionError::Kind::InvalidSpan;
  error.what = what;
  error.start = start;
  error.end = end;
  error.source_length = source.size();
  return error;
}

/// The bytes of `source` under the token's range (a view into `source`):
/// `InvalidSpan` when the range is reversed or off boundaries;
/// `SpanMismatch` when `token.content` is not the source between them.
inline std::expected<std::string_view, ProjectionError> check_span(std::string_view source, const template_parser::Token& token,
                                                       std::string_view what) {
  const uint64_t start = token.start_index;
  const uint64_t end = token.end_index;
  if (start > end || !is_char_boundary(source, start) || !is_char_boundary(source, end)) {
    return std::unexpected(invalid_span(what, start, end, source));
  }
  // A token's text is most often a view of those very bytes, which need no
  // comparing.
  const std::string_view spelled = source.substr(start, end - start);
  const std::string_view content = token.content;
  if (spelled.data() != content.data() ? spelled != content : spelled.size() != content.size()) {
    ProjectionError error;
    error.kind = ProjectionError::Kind::SpanMismatch;
    error.what = what;
    error.start = start;
    error.end = end;
    return std::unexpected(std::move(error));
  }
  return spelled;
}

}  // namespace tolvo::template_formatter
