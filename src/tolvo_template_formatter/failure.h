// The template formatter's failure record: every refusal of a formatter step
// is one `TemplateFormatFailure` value, never an exception.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/parse_error.h"

namespace tolvo::template_formatter {

/// Why a formatter step refused its input. The numbers are fixed; `SourceSpan`
/// and `Invariant` share one code and differ only inside the formatter.
enum class TemplateFormatErrorKind : uint8_t {
  Syntax = 0,           // the template text does not parse
  Suppression = 1,      // a misplaced or unmatched suppression comment
  SourceSpan = 2,       // a position off character boundaries or not spelling its text
  Unsupported = 3,      // input the formatter does not format
  ProviderInvalid = 4,  // an outside provider's reply is not acceptable
  Invariant = 5,        // any other broken internal invariant or failed self-check
};

/// The stable code users see for `kind`, e.g. "tolvo.format.syntax".
std::string_view failure_code(TemplateFormatErrorKind kind);

/// One refusal. Owned by one holder and moved. Its text form (when one
/// failure is embedded in another's message) is `message` alone.
struct TemplateFormatFailure {
  /// Half-open byte range in the text the failing step was given; absent
  /// when the failure has no position.
  std::optional<std::pair<uint64_t, uint64_t>> range;
  std::string message;  // the complete message
  /// Present only for failures that come from the template parser.
  std::optional<template_parser::ParseDiagnostic> diagnostic;
  TemplateFormatErrorKind kind = TemplateFormatErrorKind::Invariant;

  /// A failure of kind `Invariant` with no range and no diagnostic.
  static TemplateFormatFailure invariant(std::string message) {
    return {std::nullopt, std::move(message), std::nullopt, TemplateFormatErrorKind::Invariant};
  }
};

/// The failure of kind `Syntax` for a template parse error: the parser's
/// diagnostic, its message, and its byte range when it has one (a semantic
/// error has none).
TemplateFormatFailure syntax_error_from_parse(const template_parser::TemplateParseError& error);

}  // namespace tolvo::template_formatter
