// Parsing a wrapped expression for the rewrite, with parse errors reported in
// positions of the caller's text.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "vesk_python_parser/parser.h"

namespace tolvo::safe_eval {

/// Parses `wrapped` as one Python expression (`parse_python_expression`).
///
/// `wrapped` holds the caller's text `source` after a wrapper of `offset`
/// bytes (2 for "(\n" + source + "\n)"; the template parser's `<c-for>` check
/// uses a wrapper of 10). Returns the parse, or "Parse error: " followed by
/// the parser's first error as text with its byte ranges corrected to
/// `source` (see `correct_byte_ranges`).
std::expected<vesk::PyParsedExpression, std::string> parse_safe_expression(std::string_view wrapped,
                                                                             std::string_view source, size_t offset);

/// "Parse error: " followed by the text of `error` (positions of the wrapped
/// text) with its byte ranges corrected to `source`.
std::string parse_error_message(const vesk::PyParseError& error, std::string_view source, size_t offset);

/// `message` with every text "byte range A..B" (A and B decimal numbers;
/// found left to right, never overlapping) corrected to `source`: with
/// a = A - offset and b = B - offset, each floored at 0 (a number past 64
/// bits reads as 0), it becomes "byte range a..b: 'text'" where text is the
/// slice a..b of `source` when b > a, b is not past the end of `source`, and
/// both fall on character boundaries, and "byte range a..b" otherwise.
/// Everything else of `message` is kept.
std::string correct_byte_ranges(std::string_view message, std::string_view source, size_t offset);

}  // namespace tolvo::safe_eval
