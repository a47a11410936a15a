// Blank trimming, line-break counts, indentation and parenthesized ranges.
#include "vesk_python_trivia/whitespace.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "test_support.h"

namespace {

using trivia_test::stop_message;
using vesk::TextRange;
using vesk::TextSize;

TEST(TrimPythonWhitespace, OnlyBlanks) {
  EXPECT_EQ(vesk::trim_python_whitespace(" \t\fa b\f\t "), "a b");
  EXPECT_EQ(vesk::trim_python_whitespace_start(" \ta "), "a ");
  EXPECT_EQ(vesk::trim_python_whitespace_end(" a\t "), " a");
  EXPECT_EQ(vesk::trim_python_whitespace("\n a \r"), "\n a \r");  // line breaks are not blanks
  EXPECT_EQ(vesk::trim_python_whitespace("\xC2\xA0" "a"), "\xC2\xA0" "a");  // nor is U+00A0
  EXPECT_EQ(vesk::trim_python_whitespace(" \t "), "");
}

TEST(LinesAroundOffset, Table) {
  struct Case {
    std::string_view source;
    TextSize offset;
    uint32_t after;
    uint32_t before;
  };
  const Case cases[] = {
      {"a = 1  \r\n\nb", 5, 2, 0},
      {"a = 1  \r\n\nb", 10, 0, 2},
      {"a = 1  \r\n\nb", 7, 2, 0},   // from inside the blanks
      {"a = 1  \r\n\nb", 8, 2, 1},   // between CR and LF: the LF alone after, the CR alone before
      {"", 0, 0, 0},
      {"\n\r\r\n", 0, 3, 0},
      {"\n\r\r\n", 4, 0, 3},
      {"a\n \f\t\n # c", 1, 2, 0},
      {"a\n \f\t\n # c", 7, 0, 2},
      {"a\\\nb", 1, 0, 0},           // a continuation is no blank
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vesk::lines_after(c.offset, c.source), c.after) << testing::PrintToString(c.source) << " at " << c.offset;
    EXPECT_EQ(vesk::lines_before(c.offset, c.source), c.before)
        << testing::PrintToString(c.source) << " at " << c.offset;
  }
  EXPECT_NE(stop_message([] { vesk::lines_after(1, "\xC3\xA9"); }), "no stop");
  EXPECT_NE(stop_message([] { vesk::lines_before(3, "ab"); }), "no stop");
}

TEST(IndentationAtOffset, Table) {
  std::string_view source = "if x:\n\t  pass\nx = y\n\n";
  EXPECT_EQ(vesk::indentation_at_offset(9, source), "\t  ");
  EXPECT_EQ(vesk::indentation_at_offset(18, source), std::nullopt);  // at `y`
  EXPECT_EQ(vesk::indentation_at_offset(14, source), "");           // at a line start
  EXPECT_EQ(vesk::indentation_at_offset(20, source), "");           // on an empty line
  EXPECT_EQ(vesk::indentation_at_offset(0, "\xEF\xBB\xBF  x"), "");
  EXPECT_EQ(vesk::indentation_at_offset(5, "\xEF\xBB\xBF  x"), "  ");  // the byte order mark is no indentation
  EXPECT_NE(stop_message([] { vesk::indentation_at_offset(2, "\xEF\xBB\xBF"); }), "no stop");
}

TEST(IsParenthesizedRange, ExactPairsOnly) {
  std::set<std::pair<TextSize, TextSize>> parenthesized{{1, 4}, {6, 9}};
  EXPECT_TRUE(vesk::is_parenthesized_range(parenthesized, TextRange(1, 4)));
  EXPECT_FALSE(vesk::is_parenthesized_range(parenthesized, TextRange(1, 9)));
  EXPECT_FALSE(vesk::is_parenthesized_range(parenthesized, TextRange(2, 4)));
  EXPECT_FALSE(vesk::is_parenthesized_range(std::set<std::pair<TextSize, TextSize>>{}, TextRange(1, 4)));
}

}  // namespace
