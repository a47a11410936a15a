#include "vesk_fluent/string_escapes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "vesk_support/hex_digit.h"

namespace vesk::fluent {
namespace {

TEST(HexDigitValue, DigitsOfEitherCaseAndNothingElse) {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    int expected = -1;
    if (c >= '0' && c <= '9') expected = c - '0';
    if (c >= 'a' && c <= 'f') expected = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') expected = c - 'A' + 10;
    EXPECT_EQ(hex_digit_value(byte), expected) << c;
  }
}

TEST(UnicodeEscapeAt, WholeFieldsOnly) {
  struct Case {
    std::string_view raw;
    size_t pos;
    std::optional<uint32_t> value;  // with the length 2 + 4 or 2 + 6
  };
  const Case cases[] = {
      {"\\u00e9", 0, 0xE9},
      {"\\U01F600", 0, 0x1F600},
      {"\\UFFFFFF", 0, 0xFFFFFF},  // past U+10FFFF: the caller's decision
      {"\\uD800", 0, 0xD800},      // a surrogate: the caller's decision
      {"ab\\u200Fc", 2, 0x200F},
      {"ab\\u200Fc", 0, std::nullopt},  // no backslash there
      {"\\u200", 0, std::nullopt},      // cut short
      {"\\u20g0", 0, std::nullopt},     // not a hexadecimal digit
      {"\\U01F60", 0, std::nullopt},
      {"\\\\u2069", 0, std::nullopt},  // "\\": no escape at the first backslash
      {"\\\\u2069", 1, 0x2069},        // but one at the second
      {"\\x2069", 0, std::nullopt},
      {"\\", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<UnicodeEscape> escape = unicode_escape_at(c.raw, c.pos);
    ASSERT_EQ(escape.has_value(), c.value.has_value()) << c.raw;
    if (!escape) continue;
    EXPECT_EQ(escape->value, *c.value) << c.raw;
    EXPECT_EQ(escape->length, c.raw[c.pos + 1] == 'u' ? 6u : 8u) << c.raw;
  }
}

}  // namespace
}  // namespace vesk::fluent
