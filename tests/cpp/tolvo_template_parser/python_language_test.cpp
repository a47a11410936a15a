// The Python expression language: what a parse of one expression reports,
// and templates read with it.
#include "tolvo_template_parser/lang/python_language.h"

#include <gtest/gtest.h>

#include "tolvo_template_parser/parse_template_source.h"
#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using tolvo::template_parser::testing::contents;

// Checks the Python expression parser on bare expression texts, then through whole templates. A
// parse gives back the names read, the names assigned and the comments, each with its place, or
// else an error message. The first two tests call the parser directly, so places count from the
// start of the expression; the last two go through the template parser, where places count from
// the start of the template. This helper builds the expected tokens from a half-open byte range
// and a line and column that start at 1.
Token token(const char* content, uint64_t start, uint64_t end, uint64_t line, uint64_t column) {
  return Token{content, start, end, LineCol{line, column}};
}

// Offsets count bytes while columns count characters. The name that opens with a three-byte
// ligature spans bytes 0 to 5 but only three columns, so the x after it is at byte 8 and column 7.
// Names bound by a comprehension or a lambda are not reported as read, and blank text parses to
// three empty lists.
TEST(PythonLanguage, ReportsReadsAssignmentsAndComments) {
  const struct {
    const char* text;
    std::vector<Token> used;
    std::vector<Token> assigned;
    std::vector<Comment> comments;
  } cases[] = {
      {"a + a", {token("a", 0, 1, 1, 1), token("a", 4, 5, 1, 5)}, {}, {}},
      {"[x for x in items]", {token("items", 12, 17, 1, 13)}, {}, {}},
      {"lambda y: y + z", {token("z", 14, 15, 1, 15)}, {}, {}},
      {"(n := 10) + n", {token("n", 12, 13, 1, 13)}, {token("n", 1, 2, 1, 2)}, {}},
      {"a # note", {token("a", 0, 1, 1, 1)}, {}, {{token("# note", 2, 8, 1, 3), token(" note", 3, 8, 1, 4)}}},
      {"'#' + b", {token("b", 6, 7, 1, 7)}, {}, {}},
      {"'''x # y''' + b", {token("b", 14, 15, 1, 15)}, {}, {}},
      {"'it\\'s # no' + b", {token("b", 15, 16, 1, 16)}, {}, {}},
      {"a +\nb", {token("a", 0, 1, 1, 1), token("b", 4, 5, 2, 1)}, {}, {}},
      {"a +\rb", {token("a", 0, 1, 1, 1), token("b", 4, 5, 2, 1)}, {}, {}},
      {"a +\r\n\xC3\xA9", {token("a", 0, 1, 1, 1), token("\xC3\xA9", 5, 7, 2, 1)}, {}, {}},
      {"\xEF\xAC\x81le + x", {token("\xEF\xAC\x81le", 0, 5, 1, 1), token("x", 8, 9, 1, 7)}, {}, {}},
      {"f(x).y[k]", {token("f", 0, 1, 1, 1), token("x", 2, 3, 1, 3), token("k", 7, 8, 1, 8)}, {}, {}},
      {"", {}, {}, {}},
      {"  \n ", {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_python_expression(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->used_variables, c.used) << c.text;
    EXPECT_EQ(parsed->assigned_variables, c.assigned) << c.text;
    EXPECT_EQ(parsed->comments, c.comments) << c.text;
  }
}

TEST(PythonLanguage, RefusalsAreTheEvaluatorsMessages) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"a +", "Parse error: "},
      {"a b", "Parse error: "},
      {"(yield)", "Validation Error: Unsupported expression: "},
      {"[x async for x in y]", "Validation Error: Async comprehensions are not allowed for security reasons"},
      {"lambda x: (x := 1)", "SyntaxError: assignment expression cannot rebind lambda parameter 'x'"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_python_expression(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    // Only the start of the message is compared; it tells syntax errors, forbidden constructs and
    // scoping errors apart.
    EXPECT_TRUE(parsed.error().starts_with(c.message)) << c.text << ": " << parsed.error();
  }
  // Parse errors give ranges of the text itself: here the wrapper's ")",
  // past the end of "a +".
  EXPECT_EQ(parse_python_expression("a +").error(), "Parse error: Expected an expression at byte range 4..5");
}

// The names of the first element's body, x and y, are listed before those of its attributes,
// although the attributes come first in the text.
TEST(PythonLanguage, TemplatesReadWithPython) {
  auto parsed = parse_template_source(
      "<p c-x=a.b #c-key=\"item.id\">{{ x + y # n }}</p>\n<i c-t=\"<>{{ f(z) }}</>\"/>", ExpressionLanguageCode::Python);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().rendered();
  EXPECT_EQ(contents(parsed->used_variables), "x y a item f z");
  EXPECT_EQ(contents(parsed->comments), "# n ");
  // Index 2, because the line break between the two tags is an element of its own.
  const auto& i = parsed->elements.at(2).as_node().start_tag();
  EXPECT_EQ(i.attrs.at(0).used_variables,
            (std::vector<Token>{token("f", 61, 62, 2, 14), token("z", 63, 64, 2, 16)}));
  // The same without a language named.
  EXPECT_EQ(*parsed, *parse_template_source("<p c-x=a.b #c-key=\"item.id\">{{ x + y # n }}</p>\n"
                                            "<i c-t=\"<>{{ f(z) }}</>\"/>",
                                            ExpressionLanguageCode::NotGiven));
}

TEST(PythonLanguage, ExpressionsThePythonParserRefusesFailInTheTemplate) {
  const struct {
    const char* text;
    uint32_t start, end;
  } cases[] = {
      {"<p c-x=\"<div>\"></p>", 8, 13},
      {"<p c-x=\"<b>a</b> tail\"></p>", 8, 21},
      {"{{ a + }}", 3, 7},
  };
  for (const auto& c : cases) {
    auto parsed = parse_template_source(c.text, ExpressionLanguageCode::Python);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_TRUE(parsed.error().message().starts_with("Failed to parse expression: Parse error: "))
        << parsed.error().message();
    // The range covers the whole expression, not the spot the Python parser stopped at: for the
    // last case 3 to 7 is "a + " with its trailing space. For an attribute it is the value without
    // its quotes.
    EXPECT_EQ(parsed.error().report().start, c.start) << c.text;
    EXPECT_EQ(parsed.error().report().end, c.end) << c.text;
  }
}

}  // namespace
