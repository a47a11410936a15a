// Decoding and encoding single UTF-8 characters.
#include "vesk_unicode/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, DecodesWellFormedAndReplacesMalformedSequences) {
  const struct {
    std::string_view text;
    char32_t cp;
    uint32_t length;
  } cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xFF", 0xFFFD, 1},          // never a lead byte
      {"\x80", 0xFFFD, 1},          // a lone continuation byte
      {"\xC0\x80", 0xFFFD, 1},      // overlong
      {"\xE0\x80\x80", 0xFFFD, 1},  // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},  // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xE2\x82", 0xFFFD, 1},      // cut short by the end of the text
  };
  for (const auto& c : cases) {
    const vesk::Utf8Char got = vesk::decode_utf8(c.text, 0);
    EXPECT_EQ(got.cp, c.cp) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(std::string(c.text));
  }
}

TEST(Utf8, EncodesAndFindsBoundaries) {
  for (char32_t cp : {U'a', char32_t{0x7FF}, char32_t{0xFFFF}, char32_t{0x10FFFF}}) {
    std::string out;
    vesk::append_utf8(cp, out);
    const vesk::Utf8Char back = vesk::decode_utf8(out, 0);
    EXPECT_EQ(back.cp, cp);
    EXPECT_EQ(back.length, out.size());
  }
  const std::string_view text = "a\xC3\xA9";
  EXPECT_TRUE(vesk::is_char_boundary(text, 1));
  EXPECT_FALSE(vesk::is_char_boundary(text, 2));
  EXPECT_TRUE(vesk::is_char_boundary(text, 3));
  EXPECT_FALSE(vesk::is_char_boundary(text, 4));
}

}  // namespace
