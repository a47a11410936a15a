// Trimming White_Space: Unicode spaces count, other characters do not.
#include <gtest/gtest.h>

#include <string>

#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/white_space.h"

namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
  const struct {
    const char* text;
    size_t leading, trailing;
    const char* trimmed;
  } cases[] = {
      {"", 0, 0, ""},
      {"  ", 2, 2, ""},
      {" \t\r\n\v\fx y\n", 6, 1, "x y"},
      {"\xC2\xA0x\xE3\x80\x80", 2, 3, "x"},  // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"\xC2\x85x\xE2\x80\xA8", 2, 3, "x"},  // NEXT LINE, LINE SEPARATOR
      {"\xE2\x80\x8Bx", 0, 0, "\xE2\x80\x8Bx"},  // ZERO WIDTH SPACE is no White_Space
      {"\xC3\xA9", 0, 0, "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vesk::leading_white_space(c.text), c.leading) << c.text;
    EXPECT_EQ(vesk::trailing_white_space(c.text), c.trailing) << c.text;
    EXPECT_EQ(vesk::trim_white_space(c.text), c.trimmed) << c.text;
    EXPECT_EQ(vesk::is_blank(c.text), std::string_view(c.trimmed).empty()) << c.text;
  }
}

// ASCII is answered without the property lookup; every ASCII character must
// agree with the Unicode property, alone and next to other text.
TEST(WhiteSpace, AsciiAgreesWithTheUnicodeProperty) {
  for (char32_t c = 0; c < 0x80; ++c) {
    const bool white = vesk::is_unicode_white_space(c);
    const std::string alone(1, static_cast<char>(c));
    EXPECT_EQ(vesk::leading_white_space(alone), white ? 1u : 0u) << static_cast<int>(c);
    EXPECT_EQ(vesk::trailing_white_space(alone), white ? 1u : 0u) << static_cast<int>(c);
    EXPECT_EQ(vesk::trim_white_space("\xC2\xA0" + alone + "x" + alone + "\xE3\x80\x80"),
              white ? "x" : alone + "x" + alone)
        << static_cast<int>(c);
  }
}

}  // namespace
