// The texts of the Fluent parser's errors.
#include "vesk_fluent/parse_error.h"

namespace vesk::fluent {

namespace {
// Puts `value` between double quotes exactly as it is, with no escaping: a quote or line feed
// inside it reaches the text unchanged. `after` may be left out when the message ends with the
// quoted value.
std::string quoted(std::string_view before, const std::string& value, std::string_view after = {}) {
  std::string out;
  // The 2 counts the two quote characters, so the appends below fit without growing the string
  // again.
  out.reserve(before.size() + value.size() + after.size() + 2);
  out.append(before).append("\"").append(value).append("\"").append(after);
  return out;
}
}  // namespace

// The kinds with a fixed text ignore `value`; the others build theirs around it through `quoted`.
// The switch has no default, so a compiler can warn when a new kind lacks its case.
std::string ParseError::text() const {
  switch (kind) {
    case ParseErrorKind::kCalleeNotAllowed: return "Callee is not allowed here";
    case ParseErrorKind::kMissingDefaultVariant: return "The select expression must have a default variant";
    case ParseErrorKind::kExpectedValue: return "Expected a value";
    case ParseErrorKind::kMultipleDefaultVariants: return "A select expression can only have one default variant";
    case ParseErrorKind::kMessageReferenceSelector: return "Message references can't be used as a selector";
    case ParseErrorKind::kTermReferenceSelector: return "Term references can't be used as a selector";
    case ParseErrorKind::kMessageAttributeSelector: return "Message attributes can't be used as a selector";
    case ParseErrorKind::kTermAttributePlaceable: return "Term attributes can't be used as a placeable";
    case ParseErrorKind::kUnterminatedString: return "Unterminated string literal";
    case ParseErrorKind::kPositionalAfterNamed: return "Positional arguments must come before named arguments";
    case ParseErrorKind::kUnknownEscape: return "Unknown escape sequence";
    case ParseErrorKind::kUnbalancedClosingBrace: return "Unbalanced closing brace";
    case ParseErrorKind::kExpectedInlineExpression: return "Expected an inline expression";
    case ParseErrorKind::kExpectedSimpleSelector: return "Expected a simple expression as selector";
    case ParseErrorKind::kExpectedLiteral: return "Expected a string or number literal";
    case ParseErrorKind::kNestedTooDeeply: return "Expressions are nested too deeply";
    // The parser passes "\n" here where a line should have ended, which puts a real line break
    // between the quotes.
    case ParseErrorKind::kExpectedToken: return quoted("Expected a token starting with ", value);
    case ParseErrorKind::kExpectedCharRange: return quoted("Expected one of ", value);
    case ParseErrorKind::kExpectedMessageField: return quoted("Expected a message field for ", value);
    // The identifier comes without its hyphen, which the parser steps over before reading it.
    case ParseErrorKind::kExpectedTermField: return quoted("Expected a term field for ", value);
    case ParseErrorKind::kDuplicateArgument: return quoted("The ", value, " argument appears twice");
    case ParseErrorKind::kInvalidUnicodeEscape: return quoted("Invalid unicode escape sequence, ", value);
  }
  // Reached only by a `kind` outside the enumerators; without it such a value would run off the
  // end of the function.
  return {};
}

}  // namespace vesk::fluent
