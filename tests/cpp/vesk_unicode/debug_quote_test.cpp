// The quoted debug form: which characters are escaped, how, and that a
// refused write stops the quoting.
#include "vesk_unicode/debug_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vesk::append_debug_quoted;

std::string quoted(std::string_view text) {
  std::string out;
  append_debug_quoted(out, text);
  return out;
}

TEST(DebugQuote, EscapesAndVerbatimCharacters) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain 'single' quotes", R"("plain 'single' quotes")"},
      {"\"\\", R"("\"\\")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                     // é, a printable letter
      {"e\xCC\x81", R"("e\u{301}")"},                       // combining acute: Grapheme_Extend
      {"\xE0\xA6\xBE\xEF\xBE\x9E", R"("\u{9be}\u{ff9e}")"},       // Mc and Lm in Other_Grapheme_Extend
      {"\xE0\xA4\x83", "\"\xE0\xA4\x83\""},                   // visarga: Mc, not extending
      {"\xC2\xA0", R"("\u{a0}")"},                           // no-break space: Zs
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},  // Zl, Zp
      {"\xE2\x80\x8B", R"("\u{200b}")"},                     // zero width space: Cf
      {"\xEE\x80\x80", R"("\u{e000}")"},                     // private use: Co
      {"\xCD\xB8", R"("\u{378}")"},                          // unassigned: Cn
      {"\xF3\xA0\x80\x81", R"("\u{e0001}")"},                // language tag: Cf
      {"\xF0\x9F\x98\x80 \xE4\xB8\xAD", "\"\xF0\x9F\x98\x80 \xE4\xB8\xAD\""},
      {"\xE2\x80\x8D", R"("\u{200d}")"},                     // zero width joiner: Cf
      {"x\xFFy\xC3", R"("x\u{fffd}y\u{fffd}")"},             // bytes that start no valid sequence
  };
  for (const Case& c : cases) EXPECT_EQ(quoted(c.text), c.quoted) << c.quoted;
  EXPECT_TRUE(vesk::is_debug_escaped(0x0301));
  EXPECT_FALSE(vesk::is_debug_escaped(0x00E9));
  EXPECT_FALSE(vesk::is_debug_escaped(' '));
}

TEST(DebugQuote, RunsGoOutWholeAndARefusalStops) {
  std::vector<std::string> pieces;
  EXPECT_TRUE(vesk::write_debug_quoted("ab\ncd", [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  }));
  EXPECT_EQ(pieces, (std::vector<std::string>{"\"", "ab", "\\n", "cd", "\""}));

  int calls = 0;
  EXPECT_FALSE(vesk::write_debug_quoted("ab\ncd", [&](std::string_view) { return ++calls < 3; }));
  EXPECT_EQ(calls, 3);
}

TEST(DebugQuote, BoundedFormQuotesAtMostTheLimitWithTheMarkInside) {
  auto bounded = [](std::string_view text) {
    std::string out = "x=";
    vesk::append_bounded_debug_quoted(out, text);
    return out;
  };
  EXPECT_EQ(bounded("a\tb"), R"(x="a\tb")");
  const std::string two_hundred(200, 'a');
  EXPECT_EQ(bounded(two_hundred), "x=\"" + two_hundred + "\"");
  EXPECT_EQ(bounded(std::string(5'000'000, 'a')), "x=\"" + two_hundred + "\u2026\"");
  // Escapes count as the one character they stand for; the cut falls
  // between characters.
  std::string tabs(300, '\t');
  std::string escaped;
  for (int i = 0; i < 200; ++i) escaped += "\\t";
  EXPECT_EQ(bounded(tabs), "x=\"" + escaped + "\u2026\"");
  std::string euros;
  for (int i = 0; i < 201; ++i) euros += "\xE2\x82\xAC";
  EXPECT_EQ(bounded(euros), "x=\"" + euros.substr(0, 600) + "\u2026\"");
}

}  // namespace
