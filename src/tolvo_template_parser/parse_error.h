// TemplateParseError: a failure of the template parser, and how an error
// found in a parsed text is placed in the complete template source.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "tolvo_template_parser/grammar/error_report.h"

namespace tolvo::template_parser {

using vesk::TextSize;

/// A failure of the template parser. A Syntax error has a place in the
/// complete source (a position or a span, with its lines and columns and
/// the source lines it shows); a Value error is a message only. Every
/// operation of the parser that can fail returns one of these, and the first
/// ends the parse.
class TemplateParseError {
 public:
  /// A Syntax error placed by `report`.
  static TemplateParseError syntax(peg::ErrorReport report) { return TemplateParseError(std::move(report)); }
  /// A Value error with `message`.
  static TemplateParseError value(std::string message) { return TemplateParseError(std::move(message)); }

  bool is_syntax() const { return std::holds_alternative<peg::ErrorReport>(error_); }
  /// The place of a Syntax error; stops for a Value error.
  const peg::ErrorReport& report() const;
  /// The error's own message, without place or layout.
  const std::string& message() const;
  /// The error text users see: for a Syntax error the rendered report
  /// (" --> line:col", the line, the underline, "= message"), for a Value
  /// error its message.
  std::string rendered() const;
  /// "Parse error: " followed by `rendered()`: the message of the parse
  /// diagnostic and of the Python exception.
  std::string diagnostic_message() const { return "Parse error: " + rendered(); }

  friend bool operator==(const TemplateParseError&, const TemplateParseError&) = default;

 private:
  explicit TemplateParseError(peg::ErrorReport report) : error_(std::move(report)) {}
  explicit TemplateParseError(std::string message) : error_(std::move(message)) {}

  std::variant<peg::ErrorReport, std::string> error_;
};

/// `offset + delta`, or the largest offset where that overflows.
inline TextSize saturating_offset(TextSize offset, TextSize delta) {
  constexpr TextSize kMax = std::numeric_limits<TextSize>::max();
  return offset > kMax - delta ? kMax : offset + delta;
}

/// An error at `relative`, an offset of a text that stands at `byte_offset`
/// of `source`: a Syntax error at that position of `source` when the moved
/// offset (saturating) is a character boundary of `source` (its length
/// counts as one), else a Value error with the same message.
TemplateParseError error_at_position(std::string_view source, TextSize byte_offset, TextSize relative,
                                     std::string message);

/// An error over [relative_start, relative_end) of a text that stands at
/// `byte_offset` of `source`: a Syntax error over the moved span (saturating)
/// when its start is not after its end and both ends are character
/// boundaries of `source`, else a Value error with the same message. Errors
/// about ranges that are already absolute pass a `byte_offset` of 0.
TemplateParseError error_at_span(std::string_view source, TextSize byte_offset, TextSize relative_start,
                                 TextSize relative_end, std::string message);

/// An error over [start, end), a range of `source` itself (the range of a
/// token, or one a handler reported and the parser moved): a Syntax error
/// there when the range is valid in `source`, else a Value error.
TemplateParseError error_at_source_range(std::string_view source, uint64_t start, uint64_t end, std::string message);

}  // namespace tolvo::template_parser
