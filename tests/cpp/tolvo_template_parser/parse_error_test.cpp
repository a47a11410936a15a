// Parse errors: placing them in the complete source, Syntax against Value,
// their diagnostic messages, and the grammar failure of a parse.
#include "tolvo_template_parser/parse_error.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tolvo_template_parser/expression_language.h"
#include "tolvo_template_parser/grammar/error_report.h"
#include "tolvo_template_parser/template_match.h"

namespace {

// The handler the contexts carry; these tests never reach it.
std::shared_ptr<const tolvo::template_parser::ExpressionLanguage> python() {
  return tolvo::template_parser::make_expression_language(tolvo::template_parser::ExpressionLanguageCode::Python);
}

using vesk::LineCol;
using tolvo::template_parser::error_at_position;
using tolvo::template_parser::error_at_span;
using tolvo::template_parser::grammar_failure_error;
using tolvo::template_parser::match_template_text;
using tolvo::template_parser::ParserContext;
using tolvo::template_parser::TemplateGrammarError;
using tolvo::template_parser::TemplateParseError;
using tolvo::template_parser::Token;

constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

// Errors count lines apart from matches: a CR LF pair is one line end, so a
// place between its CR and its LF is column 1 of the next line; a lone CR
// is an ordinary character.
TEST(ParseError, ErrorLinesTakeCrLfAsOneLineEnd) {
  const std::string text = "ab\r\ncd\re\nf\xC3\xA9g";
  const struct {
    uint32_t offset;
    LineCol at;
  } cases[] = {
      {2, {1, 3}},   // at CR
      {3, {2, 1}},   // between CR and LF
      {4, {2, 1}},   {7, {2, 4}},  // after a lone CR
      {9, {3, 1}},   {12, {3, 3}},  // after a two-byte character
      {13, {3, 4}},  // the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(tolvo::peg::report_at_position(text, c.offset, "m").start_line_col, c.at) << c.offset;
}

TEST(ParseError, GrammarFailureRendersTheDiagnosticMessage) {
  auto context = ParserContext::top_level("{{ a", python());
  auto result = match_template_text(*context.source, context);
  ASSERT_FALSE(result.has_value());
  const TemplateParseError& error = result.error();
  ASSERT_TRUE(error.is_syntax());
  EXPECT_EQ(error.report().start, 4u);
  EXPECT_EQ(error.report().end, 4u);
  EXPECT_EQ(error.report().start_line_col, (LineCol{1, 5}));
  EXPECT_EQ(error.report().end_line_col, (LineCol{1, 5}));
  EXPECT_EQ(error.diagnostic_message(),
            "Parse error:  --> 1:5\n"
            "  |\n"
            "1 | {{ a\n"
            "  |     ^---\n"
            "  |\n"
            "  = Failed to parse template: expected python_comment, python_str_triple_double, "
            "python_str_triple_single, python_str_double, python_str_single, or python_other_char");
}

TEST(ParseError, EmptyRuleListsReadUnknownParsingError) {
  auto context = ParserContext::top_level("abc", python());
  TemplateParseError error = grammar_failure_error(context, TemplateGrammarError{});
  EXPECT_EQ(error.message(), "Failed to parse template: unknown parsing error");
  EXPECT_EQ(error.report().start_line_col, (LineCol{1, 1}));
}

TEST(ParseError, NestedParseReportsPositionsInTheWholeSource) {
  // The attribute value "{{ x" stands at byte 12 of the source, on line 2
  // after 8 columns; the error at its end is at byte 16, line 2, column 13.
  ParserContext outer = ParserContext::top_level("<p>\n<div a='{{ x'>", python());
  ParserContext nested = outer.nested(Token{"{{ x", 12, 16, {2, 9}});
  std::string_view value = std::string_view(*outer.source).substr(12, 4);
  ASSERT_EQ(value, "{{ x");
  auto result = match_template_text(value, nested);
  ASSERT_FALSE(result.has_value());
  ASSERT_TRUE(result.error().is_syntax());
  EXPECT_EQ(result.error().report().start, 16u);
  EXPECT_EQ(result.error().report().start_line_col, (LineCol{2, 13}));
  EXPECT_EQ(result.error().report().line, "<div a='{{ x'>");
  // Tokens move the same way: the column only on the text's first line.
  EXPECT_EQ(nested.source_line_col({1, 5}), (LineCol{2, 13}));
  EXPECT_EQ(nested.source_line_col({2, 3}), (LineCol{3, 3}));
  EXPECT_EQ(nested.source_offset(4), 16u);
}

TEST(ParseError, PlacesThatAreNoCharacterBoundaryBecomeValueErrors) {
  const std::string source = "a\xC3\xA9z";  // byte 2 is inside "é"
  struct Case {
    uint32_t offset, start, end;
    bool syntax;
  };
  for (const auto& c : std::vector<Case>{
           {0, 1, 3, true},      // "é"
           {0, 4, 4, true},      // the end counts as a boundary
           {0, 2, 3, false},     // starts inside "é"
           {0, 1, 2, false},     // ends inside "é"
           {0, 3, 1, false},     // start after end
           {0, 4, 5, false},     // beyond the source
           {1, 0, 2, true},      // moved by the offset: 1..3
           {1, 1, 2, false},     // moved: 2..3
           {kMax, 1, 1, false},  // saturates at the largest offset
       }) {
    TemplateParseError span = error_at_span(source, c.offset, c.start, c.end, "m");
    EXPECT_EQ(span.is_syntax(), c.syntax) << c.offset << ": " << c.start << ".." << c.end;
    EXPECT_EQ(span.message(), "m");
    if (c.start == c.end) {
      EXPECT_EQ(error_at_position(source, c.offset, c.start, "m").is_syntax(), c.syntax) << c.start;
    }
  }
  EXPECT_FALSE(error_at_position(source, 0, 2, "m").is_syntax());
  EXPECT_TRUE(error_at_position(source, 1, 2, "m").is_syntax());
}

TEST(ParseError, ValueErrorHasOnlyItsMessage) {
  TemplateParseError error = TemplateParseError::value("Template is broken");
  EXPECT_FALSE(error.is_syntax());
  EXPECT_EQ(error.rendered(), "Template is broken");
  EXPECT_EQ(error.diagnostic_message(), "Parse error: Template is broken");
}

TEST(ParseError, SpanErrorKeepsItsEndLineAndColumn) {
  TemplateParseError error = error_at_span("<div>\n</span>", 0, 6, 13, "Mismatched tags");
  ASSERT_TRUE(error.is_syntax());
  EXPECT_EQ(error.report().start_line_col, (LineCol{2, 1}));
  EXPECT_EQ(error.report().end_line_col, (LineCol{2, 8}));
  EXPECT_EQ(error.diagnostic_message(),
            "Parse error:  --> 2:1\n  |\n2 | </span>\n  | ^-----^\n  |\n  = Mismatched tags");
}

}  // namespace
