// The diagnostic record built from each kind of template parse error.
#include "tolvo_template_parser/parse_diagnostic.h"

#include <gtest/gtest.h>

#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/parse_error.h"
#include "tolvo_template_parser/template_match.h"

namespace {

// The handler the contexts carry; these tests never reach it.
std::shared_ptr<const tolvo::template_parser::ExpressionLanguage> python() {
  return tolvo::template_parser::make_expression_language(tolvo::template_parser::ExpressionLanguageCode::Python);
}

using tolvo::template_parser::build_parse_diagnostic;
using tolvo::template_parser::error_at_span;
using tolvo::template_parser::match_template_text;
using tolvo::template_parser::ParseDiagnostic;
using tolvo::template_parser::ParserContext;
using tolvo::template_parser::TemplateParseError;

// The opened expression runs out of input, so the grammar fails at a single place, the end of the
// text, and the start and end fields must agree.
TEST(ParseDiagnostic, GrammarErrorAtAPositionHasEqualEnds) {
  auto context = ParserContext::top_level("ab\n{{ a", python());
  auto result = match_template_text(*context.source, context);
  // Has to stop the test, since the error is read below and exists only when the match failed.
  ASSERT_FALSE(result.has_value());
  ParseDiagnostic d = build_parse_diagnostic(result.error());
  EXPECT_EQ(d.code, "tolvo.parse.syntax");
  EXPECT_EQ(d.message, result.error().diagnostic_message());
  // Offsets count bytes from 0: "ab" and the newline take 0 to 2, "{{ a" takes 3 to 6, so the end
  // is 7.
  EXPECT_EQ(d.start_index, 7u);
  EXPECT_EQ(d.end_index, 7u);
  EXPECT_EQ(d.start_line, 2u);
  EXPECT_EQ(d.start_column, 5u);
  EXPECT_EQ(d.end_line, 2u);
  EXPECT_EQ(d.end_column, 5u);
}

TEST(ParseDiagnostic, GrammarErrorOverASpanKeepsItsEnd) {
  ParseDiagnostic d = build_parse_diagnostic(error_at_span("<div>\n</span>", 0, 6, 13, "Mismatched tags"));
  EXPECT_EQ(d.code, "tolvo.parse.syntax");
  EXPECT_EQ(d.start_index, 6u);
  // The end is exclusive: "</span>" fills bytes 6 to 12, which also puts the end column at 8, one
  // past its seven characters.
  EXPECT_EQ(d.end_index, 13u);
  EXPECT_EQ(d.start_line, 2u);
  EXPECT_EQ(d.start_column, 1u);
  EXPECT_EQ(d.end_line, 2u);
  EXPECT_EQ(d.end_column, 8u);
}

TEST(ParseDiagnostic, SemanticErrorHasNoPosition) {
  ParseDiagnostic d = build_parse_diagnostic(TemplateParseError::value("Unknown tag"));
  EXPECT_EQ(d.code, "tolvo.parse.value");
  EXPECT_EQ(d.message, "Parse error: Unknown tag");
  // A single position field being set is enough to fail this.
  EXPECT_FALSE(d.start_index || d.end_index || d.start_line || d.start_column || d.end_line || d.end_column);
}

}  // namespace
