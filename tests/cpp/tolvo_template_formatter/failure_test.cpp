// Failure codes and the failure made from a template parse error.
#include <gtest/gtest.h>

#include "tolvo_template_formatter/failure.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

using tolvo::template_formatter::TemplateFormatErrorKind;

// SourceSpan and Invariant share "tolvo.format.invariant", so a code cannot be mapped back to a
// single kind. The rows are written by hand: a kind added to the enum is not checked until it gets
// a row here.
TEST(FailureCode, EveryKindHasItsCode) {
  const struct {
    TemplateFormatErrorKind kind;
    const char* code;
  } cases[] = {
      {TemplateFormatErrorKind::Syntax, "tolvo.format.syntax"},
      {TemplateFormatErrorKind::Suppression, "tolvo.format.suppression"},
      {TemplateFormatErrorKind::SourceSpan, "tolvo.format.invariant"},
      {TemplateFormatErrorKind::Unsupported, "tolvo.format.unsupported"},
      {TemplateFormatErrorKind::ProviderInvalid, "tolvo.format.provider-invalid"},
      {TemplateFormatErrorKind::Invariant, "tolvo.format.invariant"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolvo::template_formatter::failure_code(c.kind), c.code);
}

TEST(SyntaxErrorFromParse, GrammarErrorKeepsItsRangeAndDiagnostic) {
  // The unclosed tag makes the parse fail, and the assertion after it must come first, since
  // reading error() of a result that holds a value is undefined.
  auto parsed = tolvo::template_parser::parse_template_source("<div>", tolvo::template_parser::ExpressionLanguageCode::Python);
  ASSERT_FALSE(parsed.has_value());
  auto failure = tolvo::template_formatter::syntax_error_from_parse(parsed.error());
  EXPECT_EQ(failure.kind, TemplateFormatErrorKind::Syntax);
  ASSERT_TRUE(failure.diagnostic.has_value());
  EXPECT_EQ(failure.message, failure.diagnostic->message);
  EXPECT_TRUE(failure.message.starts_with("Parse error: "));
  ASSERT_TRUE(failure.range.has_value());
  // The range is half-open and counts from 0: "<div>" is 5 bytes long, which gives {0, 5}. The
  // outer parentheses keep the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(*failure.range, (std::pair<uint64_t, uint64_t>{0, 5}));
}

TEST(SyntaxErrorFromParse, ValueErrorHasNoRange) {
  // This error is built from a message alone, with no source text behind it, so the failure has a
  // diagnostic but no range.
  auto failure = tolvo::template_formatter::syntax_error_from_parse(
      tolvo::template_parser::TemplateParseError::value("duplicate slot"));
  EXPECT_EQ(failure.kind, TemplateFormatErrorKind::Syntax);
  EXPECT_FALSE(failure.range.has_value());
  ASSERT_TRUE(failure.diagnostic.has_value());
  EXPECT_EQ(failure.diagnostic->code, "tolvo.parse.value");
  EXPECT_EQ(failure.message, "Parse error: duplicate slot");
}

}  // namespace
