// The span check of the contract projection: a token must lie on character
// boundaries of its source and spell exactly the bytes it covers.
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <string_view>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/projection.h"
#include "vesk_support/same_bytes.h"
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

/// Why the token's span failed the check below: `InvalidSpan` when the range
/// is reversed or off boundaries, else `SpanMismatch`.
[[gnu::cold, gnu::noinline]] inline ProjectionError span_check_failure(std::string_view source,
                                                                       const template_parser::Token& token,
                                                                       std::string_view what) {
  const uint64_t start = token.start_index;
  const uint64_t end = token.end_index;
  if (start > end || !is_char_boundary(source, start) || !is_char_boundary(source, end)) {
    return invalid_span(what, start, end, source);
  }
  ProjectionError error;
  error.kind = ProjectionError::Kind::SpanMismatch;
  error.what = what;
  error.start = start;
  error.end = end;
  return error;
}

/// The bytes of `source` under the token's range (a view into `source`):
/// `InvalidSpan` when the range is reversed or off boundaries;
/// `SpanMismatch` when `token.content` is not the source between them.
/// Every token of a projection passes here, so the passing path is kept
/// small enough to inline and the failure is made out of line.
[[gnu::always_inline]] inline std::expected<std::string_view, ProjectionError> check_span(std::string_view source,
                                                                   const template_parser::Token& token,
                                                                   std::string_view what) {
  const uint64_t start = token.start_index;
  const uint64_t end = token.end_index;
  const std::string_view content = token.content;
  // Equal lengths first: with `start` on a boundary (so within the source)
  // the bytes compared below exist.
  if (start <= end && end - start == content.size() && is_char_boundary(source, start) &&
      is_char_boundary(source, end)) [[likely]] {
    const char* spelled = source.data() + start;
    // A token's text is most often a view of those very bytes, which need
    // no comparing.
    if (spelled == content.data() || vesk::same_bytes(spelled, content.data(), content.size())) [[likely]] {
      return std::string_view(spelled, content.size());
    }
  }
  return std::unexpected(span_check_failure(source, token, what));
}

}  // namespace tolvo::template_formatter
