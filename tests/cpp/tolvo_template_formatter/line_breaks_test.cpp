// Template newlines, line-break normalisation, widths and element text.
#include <gtest/gtest.h>

#include "tolvo_template_formatter/line_breaks.h"

namespace {

namespace tf = tolvo::template_formatter;

// A text without a line break falls back to "\n", and a "\r" at the very end still counts as one.
TEST(NewlineOf, FirstLineBreakDecides) {
  const struct {
    const char* source;
    const char* newline;
  } cases[] = {
      {"a\r\nb\n", "\r\n"}, {"a\rb", "\r"}, {"ab\r", "\r"}, {"ab", "\n"}, {"a\nb\r\n", "\n"}, {"", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::newline_of(c.source), c.newline) << c.source;
}

// The "\r\n" pair becomes a single "\n" while each lone "\r" becomes its own, so three breaks stay
// three.
TEST(NormalizeNewlines, LoneAndPairedCarriageReturns) {
  EXPECT_EQ(tf::normalize_newlines("a\r\rb\r\n"), "a\n\nb\n");
  EXPECT_EQ(tf::normalize_newlines("\r"), "\n");
  std::string storage;
  const std::string_view plain = "a\nb";
  // Comparing the pointers shows that the result views `plain` itself; equal text alone would hide
  // a copy.
  EXPECT_EQ(tf::normalize_newlines(plain, storage).data(), plain.data());  // no copy without "\r"
  EXPECT_TRUE(tf::has_line_break("a\rb"));
  EXPECT_FALSE(tf::has_line_break("ab"));
}

TEST(SuffixWidth, CountsCharactersToTheLineEnd) {
  // The offset counts bytes, the width characters: "é" fills bytes 7 and 8 but adds 1, and "\r"
  // ends the line.
  EXPECT_EQ(tf::suffix_width("{{ x }}é\rz", 7).value(), 1u);
  EXPECT_EQ(tf::suffix_width("{{ x }} ab", 7).value(), 3u);
  EXPECT_EQ(tf::suffix_width("ab", 2).value(), 0u);
  // Byte 8 is the second byte of "é", so the call fails with an empty range there.
  auto inside = tf::suffix_width("{{ x }}é\rz", 8);
  ASSERT_FALSE(inside.has_value());
  EXPECT_EQ(inside.error().kind, tf::TemplateFormatErrorKind::SourceSpan);
  EXPECT_EQ(inside.error().range, (std::pair<uint64_t, uint64_t>{8, 8}));
  EXPECT_EQ(inside.error().message, "expression suffix is not valid UTF-8 source");
}

TEST(ExpressionElementText, OneLineAndMultiLineShapes) {
  const struct {
    const char* formatted;
    // Body lines are indented by this plus two, the closing braces by this alone: 4 gives 6 and 4.
    // Blank lines get the indent too.
    uint64_t column;
    const char* newline;
    // True spreads even a lone "x" over three lines; false still does so once `formatted` holds a
    // line break.
    bool was_multiline;
    const char* expected;
  } cases[] = {
      {" x ", 0, "\n", false, "{{ x }}"},
      {"x", 4, "\n", true, "{{\n      x\n    }}"},
      {"a\n\nb", 0, "\r\n", true, "{{\r\n  a\r\n  \r\n  b\r\n}}"},
      {"f(\n  a\n)", 2, "\n", false, "{{\n    f(\n      a\n    )\n  }}"},
      // The second line of the literal is part of its value: no prefix.
      {"f(\"\"\"a\n  b\"\"\")", 0, "\n", true, "{{\n  f(\"\"\"a\n  b\"\"\")\n}}"},
      {"f(f\"\"\"{a}\nb\"\"\", c)", 0, "\n", true, "{{\n  f(f\"\"\"{a}\nb\"\"\", c)\n}}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tf::expression_element_text(c.formatted, c.column, c.newline, c.was_multiline), c.expected)
        << c.formatted;
}

}  // namespace
