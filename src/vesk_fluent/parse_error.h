// The errors of the Fluent parser: a byte range and a kind with a fixed text.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::fluent {

enum class ParseErrorKind : uint8_t {
  kCalleeNotAllowed,           // "Callee is not allowed here"
  kMissingDefaultVariant,      // "The select expression must have a default variant"
  kExpectedValue,              // "Expected a value"
  kMultipleDefaultVariants,    // "A select expression can only have one default variant"
  kMessageReferenceSelector,   // "Message references can't be used as a selector"
  kTermReferenceSelector,      // "Term references can't be used as a selector"
  kMessageAttributeSelector,   // "Message attributes can't be used as a selector"
  kTermAttributePlaceable,     // "Term attributes can't be used as a placeable"
  kUnterminatedString,         // "Unterminated string literal"
  kPositionalAfterNamed,       // "Positional arguments must come before named arguments"
  kUnknownEscape,              // "Unknown escape sequence"
  kUnbalancedClosingBrace,     // "Unbalanced closing brace"
  kExpectedInlineExpression,   // "Expected an inline expression"
  kExpectedSimpleSelector,     // "Expected a simple expression as selector"
  kExpectedLiteral,            // "Expected a string or number literal"
  kNestedTooDeeply,            // "Expressions are nested too deeply"
  kExpectedToken,              // "Expected a token starting with " + quoted character
  kExpectedCharRange,          // "Expected one of " + quoted range ("a-zA-Z", "0-9")
  kExpectedMessageField,       // "Expected a message field for " + quoted message identifier
  kExpectedTermField,          // "Expected a term field for " + quoted term identifier
  kDuplicateArgument,          // "The " + quoted name + " argument appears twice"
  kInvalidUnicodeEscape,       // "Invalid unicode escape sequence, " + quoted escape as written
};

/// One syntax error. The range starts where the parser stopped and covers
/// one character there (none at the end of the source); offsets are absolute,
/// like those of the source's slices.
struct ParseError {
  uint64_t start = 0;
  uint64_t end = 0;
  ParseErrorKind kind = ParseErrorKind::kExpectedValue;
  /// The quoted value of the kinds that carry one; empty for the others.
  std::string value;

  /// The error's text, as users read it.
  std::string text() const;

  bool operator==(const ParseError&) const = default;
};

}  // namespace vesk::fluent
