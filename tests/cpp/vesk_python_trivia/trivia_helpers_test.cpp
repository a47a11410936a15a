// The questions answered with the trivia tokenizer: the first significant
// token, the only token of a range and the line breaks after a trailing
// comment.
#include <gtest/gtest.h>

#include "test_support.h"
#include "vesk_python_trivia/tokenizer.h"

namespace {

using trivia_test::stop_message;
using vesk::SimpleToken;
using vesk::TextRange;
using vesk::TextSize;
using K = vesk::SimpleTokenKind;

TEST(FirstNonTriviaToken, SkipsCommentsAndLineBreaks) {
  std::string_view source = "f(x  # c\n, y)";
  EXPECT_EQ(vesk::first_non_trivia_token(3, source), (SimpleToken{K::Comma, TextRange(9, 10)}));
  EXPECT_EQ(vesk::first_non_trivia_token(0, " \\\n 'a'"), (SimpleToken{K::Other, TextRange(4, 5)}));
  EXPECT_EQ(vesk::first_non_trivia_token(1, "x  # c\n\r\n"), std::nullopt);
  EXPECT_EQ(vesk::first_non_trivia_token(3, "abc"), std::nullopt);
}

TEST(OnlyTokenInRange, SkipsTriviaAndClosingParentheses) {
  std::string_view source = "(a)) # c\n  = b";
  EXPECT_EQ(vesk::only_token_in_range(TextRange(2, 12), source), (SimpleToken{K::Equals, TextRange(11, 12)}));
  EXPECT_EQ(vesk::only_token_in_range(TextRange(0, 12), source), (SimpleToken{K::LParen, TextRange(0, 1)}));
  EXPECT_EQ(stop_message([&] { vesk::only_token_in_range(TextRange(2, 11), source); }), "Expected a token");
  EXPECT_EQ(stop_message([&] { vesk::only_token_in_range(TextRange(3, 3), source); }), "Expected a token");
}

TEST(LinesAfterTrailingComment, Table) {
  struct Case {
    std::string_view source;
    TextSize offset;
    uint32_t lines;
  };
  const Case cases[] = {
      {"x = 1  # c\n\n\ny", 5, 3},
      {"x = 1", 1, 0},
      {"x = 1", 5, 0},           // the end of the source
      {"x\n", 1, 1},
      {"x \\\n\n  \n y", 1, 3},  // a continuation before the first break
      {"x\r\n\r\n# c\n\ny", 1, 2},  // a comment on a later line ends the count
      {"x # a\n  # b", 1, 1},
      {"x  , # c\n", 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vesk::lines_after_trailing_comment(c.offset, c.source), c.lines)
        << testing::PrintToString(c.source) << " at " << c.offset;
}

}  // namespace
