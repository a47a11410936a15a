// The Python expression provider: layouts, the proof of its results, comments,
// suppression and its failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support/small_stack.h"
#include "tolvo_template_formatter/line_breaks.h"
#include "tolvo_template_formatter/python_provider.h"
#include "tolvo_template_formatter/template_expression.h"
#include "tolvo_template_parser/parse_template_source.h"
#include "vesk_python_parser/parser.h"

namespace {

namespace tf = tolvo::template_formatter;

std::string formatted(std::string_view text, uint64_t width = 80, std::string_view newline = "\n") {
  auto result = tf::format_python_expression(text, width, newline);
  if (!result) return "failure: " + result.error().message;
  return *result;
}

TEST(PythonProvider, LaysOutExpressions) {
  const struct {
    const char* text;
    uint64_t width;
    const char* expected;
  } cases[] = {
      {"a  +  b", 80, "a + b"},
      // The generator keeps its own parentheses: its inside does not parse alone.
      {"(x for x in y)", 80, "(x for x in y)"},
      {"((a))", 80, "a"},
      {"f( 'a' ,b )", 80, "f('a', b)"},
      {"(\n  a\n)", 80, "a"},
      {"[aaaa, bbbb, cccc]", 10, "[\n  aaaa,\n  bbbb,\n  cccc,\n]"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.text, c.width), c.expected) << c.text;
}

TEST(PythonProvider, SuppressedExpressionComesBackByteForByte) {
  EXPECT_EQ(formatted("a  +  b  # fmt: skip"), "a  +  b  # fmt: skip");
  EXPECT_EQ(formatted("(a  +\r\n  b)  # fmt: off", 80, "\r\n"), "(a  +\r\n  b)  # fmt: off");
  EXPECT_TRUE(tf::is_expression_suppressed("x  # fmt: off"));
  EXPECT_FALSE(tf::is_expression_suppressed("x  # note"));
  EXPECT_FALSE(tf::is_expression_suppressed("a b  # fmt: skip"));  // does not parse
}

TEST(PythonProvider, WidthZeroStillFormatsAndIsProved) {
  auto result = tf::format_python_expression("a  +  b", 0, "\n");
  ASSERT_TRUE(result.has_value()) << result.error().message;
  auto again = vesk::parse_python_expression(*result);
  EXPECT_TRUE(again.has_value()) << *result;
}

TEST(PythonProvider, EndOfLineCommentStaysAfterItsToken) {
  const std::string result = formatted("x  # note");
  ASSERT_FALSE(result.starts_with("failure"));
  auto parsed = vesk::parse_python_expression(result);
  ASSERT_TRUE(parsed.has_value()) << result;
  auto records = tf::python_comment_records(result, parsed->tokens);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "note");
  EXPECT_EQ(records[0].preceding_token, "Name:x");
  EXPECT_TRUE(records[0].same_line);
  EXPECT_FALSE(records[0].following_token.has_value());
}

TEST(PythonProvider, CommentRecordsPairNeighbours) {
  const std::string text = "f(  # first\n  a,\n  # own line\n  b)";
  auto parsed = vesk::parse_python_expression(text);
  ASSERT_TRUE(parsed.has_value());
  auto records = tf::python_comment_records(text, parsed->tokens);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (tf::PythonCommentRecord{"first", "Lpar:(", "Name:a", true}));
  EXPECT_EQ(records[1], (tf::PythonCommentRecord{"own line", "Comma:,", "Name:b", false}));
  EXPECT_TRUE(tf::python_comments_eq(records, records));
  EXPECT_FALSE(tf::python_comments_eq(records, {records[0]}));
}

TEST(PythonProvider, RejectedExpressionNamesTheParserError) {
  auto result = tf::format_python_expression("a b", 80, "\n");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::Invariant);
  EXPECT_FALSE(result.error().range.has_value());
  EXPECT_FALSE(result.error().diagnostic.has_value());
  const std::string& message = result.error().message;
  EXPECT_TRUE(message.starts_with("Tolvo accepted a Python expression that the formatter provider rejected: "))
      << message;
  EXPECT_NE(message.find(" at byte range "), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with("..3") || message.ends_with("..2")) << message;
}

TEST(UnindentBlock, RemovesCommonIndentation) {
  EXPECT_EQ(tf::unindent_block("\r\n    a\r\n      b\r\n"), "a\n  b");
  EXPECT_EQ(tf::unindent_block("  a\n\n    b"), "a\n\n  b");
  EXPECT_EQ(tf::unindent_block("\n\n"), "");
  // One line: spaces and tabs before it go, a blank line and other white
  // space stay.
  EXPECT_EQ(tf::unindent_block(" \t a  "), "a  ");
  EXPECT_EQ(tf::unindent_block("   "), "   ");
  EXPECT_EQ(tf::unindent_block(""), "");
  EXPECT_EQ(tf::unindent_block("\u3000a"), "\u3000a");
  EXPECT_EQ(tf::unindent_block("  \u3000a"), "\u3000a");
  // A line inside a triple-quoted string neither counts nor moves.
  EXPECT_EQ(tf::unindent_block("    f(\"\"\"a\nb\"\"\")\n    c"), "f(\"\"\"a\nb\"\"\")\nc");
}

TEST(PythonProvider, MultiLineStringKeepsItsValueAndIsStable) {
  const std::string source = "f(\"\"\"a\n  b\"\"\")";
  const std::string result = formatted(source);
  ASSERT_EQ(result, source);
  const std::string element = tf::expression_element_text(result, 0, "\n", true);
  EXPECT_EQ(element, "{{\n  f(\"\"\"a\n  b\"\"\")\n}}");
  // Planning the written element again gives the same bytes.
  const std::string_view inner = std::string_view(element).substr(2, element.size() - 4);
  EXPECT_EQ(tf::expression_element_text(formatted(tf::unindent_block(inner)), 0, "\n", true), element);
  // Indented inside a call that breaks, the string's lines still do not move.
  const std::string wide = formatted("g(aaaaaaaaaa, \"\"\"x\n  y\"\"\", bbbbbbbbbb)", 20);
  EXPECT_NE(wide.find("\"\"\"x\n  y\"\"\""), std::string::npos) << wide;
}

TEST(PythonProvider, StringsWrittenOverCarriageReturnsAreReadAsPythonReadsThem) {
  // Python reads "\r\n" and "\r" in source as "\n", string literals
  // included; the result has "\n" and the template's newline goes back in
  // where it is placed.
  for (std::string_view newline : {"\r\n", "\r"}) {
    const std::string source = "f(x, '''a" + std::string(newline) + "  b''')";
    auto result = tf::format_python_expression(source, 100, newline);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, "f(\n  x,\n  '''a\n  b''',\n)");
  }
  // A suppressed expression comes back as written.
  const std::string kept = "f(x,  '''a\r\n  b''')  # fmt: skip";
  EXPECT_EQ(tf::format_python_expression(kept, 100, "\r\n").value_or(""), kept);
}

// One planning pass over a template that is a single expression element:
// the element's expression as the template parser reads it, formatted and
// written back in the element's place.
std::string format_element(const std::string& source, uint64_t width) {
  auto parsed = tolvo::template_parser::parse_template_source(source, tolvo::template_parser::ExpressionLanguageCode::Python);
  if (!parsed) return "parse failure: " + parsed.error().message();
  const auto* expr = std::get_if<tolvo::template_parser::Expr>(&parsed->elements.at(0).value);
  if (expr == nullptr) return "not an expression element";
  auto result = tf::format_python_expression(expr->value.content, width, tf::newline_of(source));
  if (!result) return "failure: " + result.error().message;
  return tf::expression_element_text(*result, 0, tf::newline_of(source), tf::has_line_break(expr->token.content));
}

TEST(PythonProvider, ElementWrittenOverSeveralLinesFormatsToItselfAgain) {
  // The template parser reads an element's expression as if inside brackets:
  // its first line may be a comment, and its lines may continue without
  // brackets of their own.
  const struct {
    const char* source;
    uint64_t width;
    const char* expected;
  } cases[] = {
      {"{{ x }}", 80, "{{ x }}"},
      {"{{\n  x\n}}", 80, "{{\n  x\n}}"},
      {"{{x\n}}", 80, "{{\n  x\n}}"},
      {"{{\n  a\n  + b\n}}", 80, "{{\n  a + b\n}}"},
      {"{{\r\n    a\r\n  + b  # sum\r\n}}", 80, "{{\r\n  a + b  # sum\r\n}}"},
      {"{{\n  # first\n  x\n}}", 80, "{{\n  # first\n  x\n}}"},
      {"{{ [aaaa, bbbb, cccc] }}", 10, "{{\n  [\n    aaaa,\n    bbbb,\n    cccc,\n  ]\n}}"},
      {"{{ f(\"\"\"a\n  b\"\"\") }}", 80, "{{\n  f(\"\"\"a\n  b\"\"\")\n}}"},
  };
  for (const auto& c : cases) {
    const std::string first = format_element(c.source, c.width);
    EXPECT_EQ(first, c.expected) << c.source;
    EXPECT_EQ(format_element(first, c.width), first) << c.source;
  }
}

TEST(PythonProvider, ExpressionIsReadAsTheTemplateParserReadsIt) {
  // Leading white space and a leading comment line, as attribute values and
  // elements hold them.
  EXPECT_EQ(formatted(" a  and  b "), "a and b");
  EXPECT_EQ(formatted("\n  x\n"), "x");
  EXPECT_EQ(formatted("a\n  + b\n"), "a + b");
  EXPECT_EQ(formatted("# first\n  x\n"), "# first\nx");
  // A backslash at the end continues onto the template's line break.
  EXPECT_EQ(formatted("x\\\n"), "x");
  EXPECT_EQ(formatted(" x \\"), "x");
  EXPECT_EQ(formatted("a +\\\n b \\"), "a + b");
  EXPECT_FALSE(tf::format_python_expression("x \\\\", 100, "\n"));  // escaped: no continuation
  // Suppressed, such a text comes back as written.
  EXPECT_TRUE(tf::is_expression_suppressed("\n  a  +  b  # fmt: skip\n"));
  EXPECT_EQ(formatted("\n  a  +\n  b  # fmt: skip\n"), "\n  a  +\n  b  # fmt: skip\n");
}

TEST(PythonProvider, ExpressionsOnlyInsideTheReadingParenthesesStayAsWritten) {
  // The template parser reads "(" LF text LF ")": these texts are
  // expressions only with those parentheses, and no layout of them alone
  // reads the same.
  for (std::string_view text :
       {"d := x", " x for x in y ", "[] for x in y", "a, *b", "*b, a", "a) + (b", "i).__new__(cls, x",
        "# c\nd := x  # e\n", "a,\n  *b"}) {
    auto parse = tf::parse_template_expression(text);
    ASSERT_TRUE(parse.has_value()) << text;
    EXPECT_TRUE(parse->needs_reading_parentheses) << text;
    EXPECT_FALSE(parse->empty) << text;
    for (const vesk::PyToken& token : parse->tokens()) EXPECT_LE(token.end(), text.size()) << text;
    // The comments are the text's own, with their neighbours in it.
    EXPECT_EQ(tf::python_comment_records(text, parse->tokens()).size(),
              size_t(std::count(text.begin(), text.end(), '#')))
        << text;
    for (uint64_t width : {0, 80}) {
      auto kept = tf::format_python_expression_measured(text, width, "\r\n");
      ASSERT_TRUE(kept.has_value()) << text << ": " << kept.error().message;
      EXPECT_TRUE(kept->as_written) << text;
      EXPECT_EQ(kept->text, text);
      EXPECT_EQ(kept->same_from_line_width, 0u) << text;
    }
  }
  // Texts that parse alone, or inside brackets of their own, are laid out.
  EXPECT_FALSE(tf::parse_template_expression("(d := x)")->needs_reading_parentheses);
  EXPECT_FALSE(tf::parse_template_expression("a,\n b")->needs_reading_parentheses);
  EXPECT_EQ(formatted("(a,  *b)"), "(a, *b)");
}

TEST(PythonProvider, TextsWithoutAnExpressionComeBackAsWritten) {
  const struct {
    std::string_view text;
    bool empty;
  } cases[] = {
      {"", true},
      {"  \t", true},
      {"#options", true},
      {"\r\n  # a\n\n# fmt: skip\n", true},
      {"x  # a", false},
      {"# a\nx", false},
      {"'#'", false},
      {"# a\n'", false},  // an unclosed string is something
      // Line continuations, the last one onto the line break the template
      // parser puts after the text.
      {"\\", true},
      {" \\\n ", true},
      {"# a\n\\\n\\", true},
      {"\\\\", false},  // an escaped backslash is something
      {"\\ x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tf::holds_no_expression(c.text), c.empty) << c.text;
    if (c.empty) {
      EXPECT_EQ(formatted(c.text), c.text);
    }
  }
}

TEST(PythonProvider, DeepInputIsFormattedOrRefusedWithoutCrashing) {
  tolvo_test::run_with_stack(256 * 1024, [] {
    std::string sum = "1";
    for (int i = 0; i < 100000; ++i) sum += "+1";
    std::string nested = std::string(200, '(') + "x" + std::string(200, ')');
    for (const std::string* text : {&sum, &nested}) {
      auto result = tf::format_python_expression(*text, 60, "\n");
      if (!result) {
        EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::Invariant);
        EXPECT_TRUE(result.error().message.starts_with("Tolvo accepted a Python expression") ||
                    result.error().message.starts_with("Python ")) << result.error().message;
      } else {
        EXPECT_TRUE(vesk::parse_python_expression(*result).has_value());
      }
    }
  });
}

}  // namespace
