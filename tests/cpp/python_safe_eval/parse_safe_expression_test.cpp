// Parse errors of wrapped expressions, told in positions of the caller's text.
#include "python_safe_eval/parse_safe_expression.h"

#include <gtest/gtest.h>

namespace tolvo::safe_eval {
namespace {

TEST(CorrectByteRanges, EveryRangeOfTheMessage) {
  struct Case {
    const char* message;
    const char* source;
    size_t offset;
    const char* expected;
  };
  const Case cases[] = {
      {"E at byte range 4..7", "ab cd", 2, "E at byte range 2..5: ' cd'"},
      // Empty, reversed, past the end: the numbers alone.
      {"E at byte range 4..4", "abcd", 2, "E at byte range 2..2"},
      {"E at byte range 4..3", "abcd", 2, "E at byte range 2..1"},
      {"E at byte range 5..9", "abcd", 2, "E at byte range 3..7"},
      // Floored at 0.
      {"E at byte range 0..3", "abcd", 2, "E at byte range 0..1: 'a'"},
      {"E at byte range 1..1", "abcd", 2, "E at byte range 0..0"},
      // Inside a character of the caller's text: no slice.
      {"E at byte range 3..4", "é", 2, "E at byte range 1..2"},
      {"E at byte range 2..4", "é", 2, "E at byte range 0..2: 'é'"},
      // Several ranges, each corrected; near misses are left alone.
      {"byte range 2..3, byte range 3..4 and byte range x..1, byte range 5.. 6", "abc", 2,
       "byte range 0..1: 'a', byte range 1..2: 'b' and byte range x..1, byte range 5.. 6"},
      {"byte range byte range 12..13", "0123456789abc", 10, "byte range byte range 2..3: '2'"},
      // A number past 64 bits reads as 0.
      {"byte range 99999999999999999999..3", "abc", 2, "byte range 0..1: 'a'"},
      {"no range here", "abc", 2, "no range here"},
  };
  for (const Case& c : cases) EXPECT_EQ(correct_byte_ranges(c.message, c.source, c.offset), c.expected) << c.message;
}

TEST(ParseSafeExpression, OffsetOfTheCallersWrapper) {
  // The template parser's `<c-for>` check wraps its text in "(None for " and
  // "\n)".
  const std::string each = "x in items if";
  const std::string wrapped = "(None for " + each + "\n)";
  auto parsed = parse_safe_expression(wrapped, each, 10);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), "Parse error: Expected an expression at byte range 14..15");

  const std::string good = "x in items";
  const std::string good_wrapped = "(None for " + good + "\n)";
  auto ok = parse_safe_expression(good_wrapped, good, 10);
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(ok->syntax.body->is<vesk::ExprGenerator>());
  EXPECT_FALSE(ok->tokens.empty());
}

TEST(ParseSafeExpression, QuotesTheOffendingText) {
  const std::string source = "a b";
  auto parsed = parse_safe_expression("(\n" + source + "\n)", source, 2);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error(), "Parse error: Expected `)`, found name at byte range 2..3: 'b'");
}

}  // namespace
}  // namespace tolvo::safe_eval
