// Line starts, line-break tests and the line-break searches on raw text.
#include "vesk_source_file/line_ranges.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "stop_message.h"

namespace {

using vesk::TextRange;
using vesk::TextSize;
using vesk_test::stop_message;

TEST(LineStart, Table) {
  struct Case {
    std::string_view text;
    TextSize offset;
    TextSize start;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 2, 0},
      {"ab\ncd", 3, 3},       // an offset right after a break is its own start
      {"ab\ncd", 2, 0},       // the line feed belongs to the line it ends
      {"ab\ncd", 5, 3},
      {"ab\r\ncd", 3, 3},     // between CR and LF: just after the CR
      {"ab\r\ncd", 5, 4},
      {"ab\rcd", 4, 3},
      {"a\n\n\nb", 4, 4},
      {"\xEF\xBB\xBFx", 3, 3},  // the byte order mark is not part of the line
      {"\xEF\xBB\xBFx", 4, 3},
      {"\xEF\xBB\xBFx", 0, 0},  // before the mark; the result never passes the offset
      {"\xEF\xBB\xBFx\ny", 6, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vesk::line_start(c.text, c.offset), c.start) << testing::PrintToString(c.text) << " at " << c.offset;
}

TEST(LineStart, RefusesOffsetsOffCharacterBoundaries) {
  EXPECT_NE(stop_message([] { vesk::line_start("\xC3\xA9", 1); }), "no stop");
  EXPECT_NE(stop_message([] { vesk::line_start("\xEF\xBB\xBFx", 2); }), "no stop");  // inside the mark
  EXPECT_NE(stop_message([] { vesk::line_start("ab", 3); }), "no stop");
}

TEST(ContainsLineBreak, Table) {
  struct Case {
    std::string_view text;
    TextRange range;
    bool expected;
  };
  const Case cases[] = {
      {"a\nb", {0, 3}, true},  {"a\nb", {0, 1}, false}, {"a\nb", {1, 2}, true}, {"a\nb", {2, 3}, false},
      {"a\rb", {0, 3}, true},  {"a\nb", {1, 1}, false}, {"", {0, 0}, false},
      {"0123456789abcdefghijklmnopqrstuvwxyz\r", {0, 37}, true},
      {"0123456789abcdefghijklmnopqrstuvwxyz\r", {0, 36}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vesk::contains_line_break(c.text, c.range), c.expected)
        << testing::PrintToString(c.text) << " " << vesk::to_string(c.range);
}

TEST(ContainsLineBreak, RefusesRangesOffCharacterBoundaries) {
  EXPECT_NE(stop_message([] { vesk::contains_line_break("\xC3\xA9\n", TextRange(1, 3)); }), "no stop");
  EXPECT_NE(stop_message([] { vesk::contains_line_break("\xC3\xA9\n", TextRange(0, 1)); }), "no stop");
  EXPECT_NE(stop_message([] { vesk::contains_line_break("ab", TextRange(3, 3)); }), "no stop");
}

// Both searches against a plain loop, from every position of generated texts.
TEST(LineBreakSearch, MatchesReference) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    int length = std::uniform_int_distribution<int>(0, 80)(rng);
    for (int i = 0; i < length; ++i) {
      unsigned pick = rng() % 20;
      text += pick == 0 ? '\n' : pick == 1 ? '\r' : static_cast<char>('a' + pick);
    }
    for (size_t at = 0; at <= text.size(); ++at) {
      size_t forward = at;
      while (forward < text.size() && text[forward] != '\n' && text[forward] != '\r') ++forward;
      ASSERT_EQ(vesk::find_line_break(text, at), forward) << text << " from " << at;
      size_t backward = at;
      while (backward > 0 && text[backward - 1] != '\n' && text[backward - 1] != '\r') --backward;
      ASSERT_EQ(vesk::rfind_line_break(text, at), backward == 0 ? std::string_view::npos : backward - 1)
          << text << " before " << at;
    }
  }
}

}  // namespace
