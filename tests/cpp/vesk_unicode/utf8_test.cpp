// Decoding and encoding single UTF-8 characters.
#include <gtest/gtest.h>

#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/utf8_encode.h"

namespace {

TEST(Utf8, DecodesForwardAndBackward) {
  const struct {
    std::string_view text;
    char32_t code_point;
    uint32_t length;
  } cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xFF", 0xFFFD, 1},      // never a lead byte
      {"\x80", 0xFFFD, 1},      // a lone continuation byte
      {"\xC0\x80", 0xFFFD, 1},  // an overlong lead
      {"\xE2\x82", 0xFFFD, 1},  // cut short by the end of the slice
      {"\xE2\x82x", 0xFFFD, 1}, // cut short by another character
  };
  for (const auto& c : cases) {
    const vesk::Utf8Char got = vesk::decode_utf8_at(c.text, 0, c.text.size());
    EXPECT_EQ(got.code_point, c.code_point) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(got.length, c.length) << testing::PrintToString(std::string(c.text));
  }
  const std::string_view text = "a\xE2\x82\xAC";
  EXPECT_EQ(vesk::decode_utf8_before(text, 0, 4).code_point, 0x20ACu);
  // A slice that starts inside the character cannot hold it.
  EXPECT_EQ(vesk::decode_utf8_before(text, 2, 4).code_point, 0xFFFDu);
}

TEST(Utf8, EncodesWhatDecodes) {
  for (char32_t cp : {U'a', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFF},
                      char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string out;
    vesk::append_utf8(cp, out);
    const vesk::Utf8Char back = vesk::decode_utf8_at(out, 0, out.size());
    EXPECT_EQ(back.code_point, cp);
    EXPECT_EQ(back.length, out.size());
  }
}

TEST(Utf8, ValidatesWholeTexts) {
  const struct {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xED\x9F\xBF", true},        // U+D7FF, the last before the surrogates
      {"\xEE\x80\x80", true},        // U+E000, the first after them
      {"\x80", false},                 // a lone continuation byte
      {"\xC0\xAF", false},            // overlong `/`
      {"\xE0\x9F\xBF", false},       // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte form
      {"\xED\xA0\x80", false},       // the surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},  // never a lead byte
      {"a\xE2\x82", false},           // cut short at the end
      {"\xE2\x82" "a", false},        // cut short by another character
  };
  for (const auto& c : cases) EXPECT_EQ(vesk::is_valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

TEST(Utf8, EveryEncodedScalarValueIsValid) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    std::string text;
    vesk::append_utf8(cp, text);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    ASSERT_EQ(vesk::is_valid_utf8(text), !surrogate) << static_cast<uint32_t>(cp);
  }
}

}  // namespace
