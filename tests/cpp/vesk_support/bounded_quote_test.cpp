// Bounded echoes of input: the cut at the character limit, never inside a
// UTF-8 character, and the excerpt of a long line around a column.
#include "vesk_support/bounded_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vesk::bounded_quote;
using vesk::line_excerpt;

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(BoundedQuote, KeepsAtMostTheLimitThenElides) {
  EXPECT_EQ(bounded_quote(""), "");
  EXPECT_EQ(bounded_quote(repeat("a", 199)), repeat("a", 199));
  EXPECT_EQ(bounded_quote(repeat("a", 200)), repeat("a", 200));
  EXPECT_EQ(bounded_quote(repeat("a", 201)), repeat("a", 200) + "\u2026");
  EXPECT_EQ(bounded_quote(repeat("a", 5'000'000)), repeat("a", 200) + "\u2026");
  EXPECT_EQ(bounded_quote("abcdef", 3), "abc\u2026");
}

TEST(BoundedQuote, CountsCharactersAndNeverCutsInsideOne) {
  // 200 characters of two, three and four bytes are kept whole.
  for (std::string_view ch : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(bounded_quote(repeat(ch, 200)), repeat(ch, 200)) << ch;
    EXPECT_EQ(bounded_quote(repeat(ch, 201)), repeat(ch, 200) + "\u2026") << ch;
  }
  // The 200th character is four bytes long and the text goes on: it is kept
  // whole, the next one is cut.
  std::string mixed = repeat("a", 199) + "\xF0\x9F\x98\x80" + "\xC3\xA9";
  EXPECT_EQ(bounded_quote(mixed), repeat("a", 199) + "\xF0\x9F\x98\x80" + "\u2026");
  // 200 ASCII characters then a multi-byte one: more than 200 bytes, cut
  // before the multi-byte character.
  EXPECT_EQ(bounded_quote(repeat("a", 200) + "\xE2\x82\xAC"), repeat("a", 200) + "\u2026");
  // A text of at most the limit in characters but more in bytes is whole.
  std::string short_in_characters = repeat("\xE2\x82\xAC", 150);
  EXPECT_EQ(bounded_quote(short_in_characters), short_in_characters);
}

TEST(BoundedQuote, AppendAddsToWhatIsThere) {
  std::string out = "lang '";
  vesk::append_bounded_quote(out, repeat("x", 300));
  out += "'";
  EXPECT_EQ(out, "lang '" + repeat("x", 200) + "\u2026'");
}

/// A line of `n` characters whose character i is the digit i % 10, with one
/// three-byte character at `wide` (when given) so that byte and character
/// offsets differ.
std::string digits_line(size_t n, size_t wide = SIZE_MAX) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i == wide)
      out += "\xE2\x82\xAC";
    else
      out.push_back(static_cast<char>('0' + i % 10));
  }
  return out;
}

TEST(LineExcerpt, ShortLineIsWhole) {
  std::string line = digits_line(200, 5);
  vesk::LineExcerpt e = line_excerpt(line, 150);
  EXPECT_EQ(e.text, line);
  EXPECT_FALSE(e.head_cut);
  EXPECT_FALSE(e.tail_cut);
  EXPECT_EQ(e.shown_column(150), 150u);
  // An uncut line keeps columns past its end as they are.
  EXPECT_EQ(e.shown_column(203), 203u);
}

TEST(LineExcerpt, AroundAColumnNearTheStartMiddleAndEnd) {
  const size_t n = 10'000;
  std::string line = digits_line(n, 0);  // a three-byte character first
  struct Case {
    size_t column;
    size_t first_kept;
    bool head_cut;
    bool tail_cut;
  };
  const Case cases[] = {
      {0, 0, false, true},        // the first character
      {30, 0, false, true},       // near the start: the window starts with the line
      {5'000, 4'900, true, true}, // the middle: the column in the window's middle
      {9'950, 9'800, true, false},  // near the end: the window ends with the line
      {9'999, 9'800, true, false},  // the last character
      {n + 7, 9'800, true, false},  // past the end: taken as the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    vesk::LineExcerpt e = line_excerpt(line, c.column);
    EXPECT_EQ(e.first_kept, c.first_kept);
    EXPECT_EQ(e.kept, 200u);
    EXPECT_EQ(e.head_cut, c.head_cut);
    EXPECT_EQ(e.tail_cut, c.tail_cut);
    // The text: the kept characters of the line between the elision marks.
    std::string expected = c.head_cut ? "\u2026" : "";
    for (size_t i = c.first_kept; i < c.first_kept + 200; ++i)
      expected += i == 0 ? std::string("\xE2\x82\xAC") : std::string(1, static_cast<char>('0' + i % 10));
    if (c.tail_cut) expected += "\u2026";
    EXPECT_EQ(e.text, expected);
    // The column shows on its own character within the excerpt.
    if (c.column < n) {
      size_t shown = e.shown_column(c.column);
      EXPECT_EQ(shown, (c.head_cut ? 1 : 0) + c.column - c.first_kept);
    }
  }
}

TEST(LineExcerpt, ColumnsOutsideTheKeptCharactersShowOnTheMarks) {
  std::string line = digits_line(1'000);
  vesk::LineExcerpt e = line_excerpt(line, 500);
  ASSERT_TRUE(e.head_cut && e.tail_cut);
  EXPECT_EQ(e.first_kept, 400u);
  EXPECT_EQ(e.shown_column(10), 0u);      // on the head's mark
  EXPECT_EQ(e.shown_column(400), 1u);     // the first kept character
  EXPECT_EQ(e.shown_column(599), 200u);   // the last kept character
  EXPECT_EQ(e.shown_column(600), 201u);   // on the tail's mark
  EXPECT_EQ(e.shown_column(900), 201u);
}

TEST(LineExcerpt, NeverCutsInsideACharacter) {
  // Every character is four bytes long: the excerpt holds whole characters.
  std::string line = repeat("\xF0\x9F\x98\x80", 1'000);
  vesk::LineExcerpt e = line_excerpt(line, 500);
  EXPECT_EQ(e.text, "\u2026" + repeat("\xF0\x9F\x98\x80", 200) + "\u2026");
}

}  // namespace
