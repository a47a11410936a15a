// Literal helpers: part flags and content ranges, prefixes, token-flag
// conversions, source form of a part and integer values from digits.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tree_fixture.h"

namespace {

using namespace vesk;
using vesk::test_support::stop_message;

// Short names for the tables below. These are 16-bit token flags, whose bits differ from the flags
// in the literal records: R_UPPER becomes 0x10 in a string but 0x08 in bytes, so the two sets must
// not be mixed.
constexpr uint16_t DQ = TokenFlags::DOUBLE_QUOTES;
constexpr uint16_t TRIPLE = TokenFlags::TRIPLE_QUOTED_STRING;
constexpr uint16_t U = TokenFlags::UNICODE_STRING;
constexpr uint16_t B = TokenFlags::BYTE_STRING;
constexpr uint16_t F = TokenFlags::F_STRING;
constexpr uint16_t T = TokenFlags::T_STRING;
constexpr uint16_t R_LOWER = TokenFlags::RAW_STRING_LOWERCASE;
constexpr uint16_t R_UPPER = TokenFlags::RAW_STRING_UPPERCASE;
constexpr uint16_t UNCLOSED = TokenFlags::UNCLOSED_STRING;

TEST(StringPart, ContentRangeSkipsPrefixAndQuotes) {
  // rb'abc' at offset 10.
  BytesLiteral bytes{.range = TextRange(10, 17), .value = Text("abc"), .flags = {BytesLiteralFlags::R_PREFIX_LOWER}};
  // The start moves past two prefix letters and one quote, 10 + 2 + 1 = 13, and the end drops one
  // quote, 17 - 1 = 16.
  EXPECT_EQ(string_part_content_range(bytes), TextRange(13, 16));
  // '''abc without its closing quotes.
  StringLiteral unclosed{.range = TextRange(0, 6),
                         .value = Text("abc"),
                         .flags = {StringLiteralFlags::TRIPLE_QUOTED | StringLiteralFlags::UNCLOSED}};
  // Three opening quotes are skipped, but the end stays at 6. Taking off closing quotes that are
  // not there would cut away the text.
  EXPECT_EQ(string_part_content_range(unclosed), TextRange(3, 6));
  // u"x", Rf'''{x}''', t'{y}'
  StringLiteral unicode{.range = TextRange(0, 4), .flags = {StringLiteralFlags::U_PREFIX | StringLiteralFlags::DOUBLE_QUOTES}};
  EXPECT_EQ(string_part_content_range(unicode), TextRange(2, 3));
  FString fstring{.range = TextRange(5, 16), .flags = {FStringFlags::R_PREFIX_UPPER | FStringFlags::TRIPLE_QUOTED}};
  // The prefix takes two bytes and the triple quotes three on each side: 5 + 2 + 3 = 10 and 16 - 3
  // = 13.
  EXPECT_EQ(string_part_content_range(fstring), TextRange(10, 13));
  TString tstring{.range = TextRange(0, 6)};
  // No flags are set, yet one prefix byte is skipped: the `t` follows from the record's type.
  EXPECT_EQ(string_part_content_range(tstring), TextRange(2, 5));

  // One byte cannot hold two quotes. The start becomes 0 + 1 = 1 and the end 1 - 1 = 0, so
  // building the range stops.
  StringLiteral too_short{.range = TextRange(0, 1)};
  EXPECT_EQ(stop_message([&] { string_part_content_range(too_short); }), "assertion failed: start.raw <= end.raw");
}

TEST(StringPart, FlagsInTheCommonForm) {
  StringLiteral raw_string{.flags = {StringLiteralFlags::R_PREFIX_UPPER | StringLiteralFlags::DOUBLE_QUOTES}};
  StringLiteral unicode{.flags = {StringLiteralFlags::U_PREFIX | StringLiteralFlags::UNCLOSED}};
  BytesLiteral bytes{.flags = {BytesLiteralFlags::TRIPLE_QUOTED}};
  FString fstring{.flags = {FStringFlags::R_PREFIX_LOWER | FStringFlags::UNCLOSED}};
  TString tstring{.flags = {TStringFlags::DOUBLE_QUOTES}};
  // A regular string adds no kind bit. For bytes, f-strings and t-strings the kind bit in the
  // results below comes from the record type, as their own flags do not store it.
  EXPECT_EQ(string_part_flags(raw_string).bits, R_UPPER | DQ);
  EXPECT_EQ(string_part_flags(unicode).bits, U | UNCLOSED);
  EXPECT_EQ(string_part_flags(bytes).bits, B | TRIPLE);
  EXPECT_EQ(string_part_flags(fstring).bits, F | R_LOWER | UNCLOSED);
  EXPECT_EQ(string_part_flags(tstring).bits, T | DQ);
}

TEST(StringPart, PartsOfEachValueKind) {
  // An f-string value may contain plain strings as parts. They must come out in source order, each
  // with its own kind.
  FStringValue fvalue = FStringValue::concatenated(
      ThinList<FStringPart>::of(StringLiteral{.range = TextRange(0, 3)}, FString{.range = TextRange(4, 8)},
                                StringLiteral{.range = TextRange(9, 12)}));
  std::vector<std::pair<StringLikeKind, TextRange>> seen;
  for (StringLikePart p : string_like_parts(fvalue)) seen.emplace_back(p.kind(), p.range());
  EXPECT_EQ(seen, (std::vector<std::pair<StringLikeKind, TextRange>>{{StringLikeKind::String, TextRange(0, 3)},
                                                                     {StringLikeKind::FString, TextRange(4, 8)},
                                                                     {StringLikeKind::String, TextRange(9, 12)}}));
  BytesLiteralValue bytes = BytesLiteralValue::single(BytesLiteral{.range = TextRange(2, 5)});
  StringLikeParts parts = string_like_parts(bytes);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].kind(), StringLikeKind::Bytes);
  EXPECT_EQ(static_cast<NodeRef>(parts[0]).kind(), NodeKind::BytesLiteral);
  // Comparing addresses shows that a part refers to the record inside `bytes` and does not copy
  // it, so the value has to outlive the parts taken from it.
  EXPECT_EQ(parts[0].get_if<BytesLiteral>(), &std::get<0>(bytes.inner));
}

TEST(StringPrefix, FromFlagsAndText) {
  // The expected text also pins the spelling: the raw letter comes before the kind letter, as in
  // "Rf" and "rb", and keeps its case. With both U and R_LOWER set, only "r" is left.
  struct Case {
    uint16_t flags;
    std::string_view text;
  } cases[] = {
      {F | R_UPPER, "Rf"}, {U | R_LOWER, "r"}, {U, "u"},       {0, ""},           {R_UPPER, "R"},
      {B, "b"},            {B | R_LOWER, "rb"}, {B | R_UPPER, "Rb"}, {T, "t"}, {T | R_LOWER, "rt"},
      {F, "f"},            {F | R_LOWER, "rf"}, {T | R_UPPER, "Rt"},
  };
  for (const Case& c : cases) EXPECT_EQ(prefix_from_flags(TokenFlags{c.flags}).text(), c.text) << c.flags;
  EXPECT_EQ(prefix_from_flags(TokenFlags{B | R_UPPER}), (AnyStringPrefix{PrefixKind::Bytes, PrefixVariant::RawUpper}));
  // Quote flags have no influence on the prefix.
  EXPECT_EQ(prefix_from_flags(TokenFlags{DQ}), (AnyStringPrefix{PrefixKind::Regular, PrefixVariant::NotRaw}));
}

TEST(TokenFlagConversions, KeepQuotesPrefixAndUnclosed) {
  // The expected values are written as numbers to pin the bit layout itself; using the named
  // constants on both sides would hide a change of their values.
  EXPECT_EQ(into_string_literal_flags(TokenFlags{DQ | TRIPLE | U}).bits, 0x01 | 0x02 | 0x04);
  EXPECT_EQ(into_string_literal_flags(TokenFlags{U | R_LOWER}).bits, 0x08);  // raw wins over u
  EXPECT_EQ(into_string_literal_flags(TokenFlags{R_UPPER | UNCLOSED}).bits, 0x10 | 0x40);
  // The B bit does not appear in the result, since the bytes record already says what kind it is.
  EXPECT_EQ(into_bytes_literal_flags(TokenFlags{B | R_UPPER | UNCLOSED | DQ}).bits, 0x08 | 0x20 | 0x01);
  EXPECT_EQ(into_fstring_flags(TokenFlags{F | R_LOWER | UNCLOSED | TRIPLE}).bits, 0x04 | 0x10 | 0x02);
  EXPECT_EQ(into_tstring_flags(TokenFlags{T | R_UPPER}).bits, 0x08);
}

TEST(TokenFlagConversions, TokensOfAnotherKindStop) {
  // The shared start of the messages; each one goes on with the token's prefix as it would be
  // written in source.
  const std::string prefix = "internal error: entered unreachable code: Should never attempt to convert ";
  EXPECT_EQ(stop_message([] { into_string_literal_flags(TokenFlags{F}); }), prefix + "f into a regular string");
  EXPECT_EQ(stop_message([] { into_string_literal_flags(TokenFlags{B | R_UPPER}); }),
            prefix + "Rb into a regular string");
  EXPECT_EQ(stop_message([] { into_bytes_literal_flags(TokenFlags{U}); }), prefix + "u into a bytestring");
  // With two kind bits set the token counts as an f-string, so the message names "f" even though B
  // is there too.
  EXPECT_EQ(stop_message([] { into_bytes_literal_flags(TokenFlags{B | F}); }), prefix + "f into a bytestring");
  EXPECT_EQ(stop_message([] { into_fstring_flags(TokenFlags{T | R_LOWER}); }), prefix + "rt into an f-string");
  EXPECT_EQ(stop_message([] { into_tstring_flags(TokenFlags{T | F}); }), prefix + "f into a t-string");
  // A regular token has an empty prefix, which leaves two spaces in a row in the message.
  EXPECT_EQ(stop_message([] { into_tstring_flags(TokenFlags{0}); }), prefix + " into a t-string");
}

TEST(StringPart, SourceForm) {
  // The contents are copied as they are: `{a}\\n` in C++ is a backslash followed by an n, and both
  // characters must reach the output unchanged.
  struct Case {
    uint16_t flags;
    std::string_view contents;
    std::string_view source;
  } cases[] = {
      {B | R_UPPER, "x", "Rb'x'"},
      {U, "x", "u'x'"},
      {TRIPLE, "x", "'''x'''"},
      {TRIPLE | DQ | F | R_LOWER, "{a}\\n", "rf\"\"\"{a}\\n\"\"\""},
      {T | DQ, "", "t\"\""},
  };
  for (const Case& c : cases) {
    // Starting with "=" shows that the function appends to the string and keeps what it already
    // holds.
    std::string out = "=";
    append_string_part_source(out, c.contents, TokenFlags{c.flags});
    EXPECT_EQ(out, "=" + std::string(c.source));
  }
}

// Turns value, form and error into one string so that a single table column can hold any outcome.
// The words "small" and "big" make the stored form part of the check.
std::string describe(const std::expected<Int, IntFromDigitsError>& result) {
  if (!result) return result.error() == IntFromDigitsError::Empty ? "Empty" : "InvalidDigit";
  return (result->is_big() ? "big " : "small ") + result->to_string();
}

TEST(IntFromStrRadix, Examples) {
  // A 1 followed by sixteen hex zeros is 2^64, the first value that no longer fits in 64 bits.
  const std::string sixteen_zeros(16, '0');
  const std::string twenty_nines(20, '9');
  // `digits` has no base prefix or underscores, while `literal` is the text kept only for a big
  // result; "ff" gives 255 and drops "0xff". Twenty nines overflow at the twentieth digit, so a
  // following "z" is never read, but seventeen ones still fit and the "z" after them is an error.
  struct Case {
    std::string digits;
    uint32_t radix;
    std::string literal;
    std::string expected;
  } cases[] = {
      {"ff", 16, "0xff", "small 255"},
      {"1" + sixteen_zeros, 16, "0x1_0000_0000_0000_0000", "big 0x1_0000_0000_0000_0000"},
      {twenty_nines, 10, twenty_nines, "big " + twenty_nines},
      {"9z", 10, "9z", "InvalidDigit"},
      {"", 10, "", "Empty"},
      {"+", 10, "+", "InvalidDigit"},
      {"-", 10, "-", "InvalidDigit"},
      {"-5", 10, "-5", "InvalidDigit"},
      {"+7", 10, "+7", "small 7"},
      {"18446744073709551615", 10, "18446744073709551615", "small 18446744073709551615"},
      {"18446744073709551616", 10, "18446744073709551616", "big 18446744073709551616"},
      {"ffffffffffffffff", 16, "0xffffffffffffffff", "small 18446744073709551615"},
      {"777", 8, "0o777", "small 511"},
      {"8", 8, "0o8", "InvalidDigit"},
      {"1010", 2, "0b1010", "small 10"},
      {"12", 2, "0b12", "InvalidDigit"},
      // Past 64 bits the first overflowing digit decides; later ones are not read.
      {twenty_nines + "z", 10, "x", "big x"},
      {std::string(17, '1') + "z", 10, "x", "InvalidDigit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(int_from_str_radix(c.digits, c.radix, c.literal)), c.expected) << c.digits << " " << c.radix;
  }
}

// `__int128` is a compiler extension; `__extension__` keeps pedantic builds from warning about it.
__extension__ typedef unsigned __int128 Wide;

// Random digit strings against 128-bit arithmetic.
TEST(IntFromStrRadix, AgreesWithWideArithmetic) {
  // The seed is constant, so every run tests the same strings and a failure can be repeated.
  std::mt19937 random(12345);
  const char* digits = "0123456789abcdef";
  for (uint32_t radix : {2u, 8u, 10u, 16u}) {
    for (int round = 0; round < 2000; ++round) {
      // The lengths reach both sides of the 64-bit limit: binary passes it with 65 significant
      // digits, hex with 17, decimal with 20 and octal with 22.
      size_t length = 1 + random() % (radix == 2 ? 70 : 25);
      std::string text;
      // Only digits below the radix are drawn, so every string is valid and an error result is
      // always a failure.
      for (size_t i = 0; i < length; ++i) text += digits[random() % radix];
      Wide value = 0;
      bool fits = true;
      for (char c : text) {
        // The longest hex input needs 25 * 4 = 100 bits, so `Wide` itself cannot wrap around.
        value = value * radix + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (value > UINT64_MAX) fits = false;
        // Stopping here is enough, because further digits can never make the value smaller.
        if (!fits) break;
      }
      auto result = int_from_str_radix(text, radix, "kept");
      // ASSERT leaves the test on failure, so the result is not dereferenced below when it holds
      // an error.
      ASSERT_TRUE(result.has_value()) << text;
      if (fits) {
        // An integer in big form has no 64-bit value, so this also checks that a fitting number is
        // stored as small.
        EXPECT_EQ(result->as_u64(), static_cast<uint64_t>(value)) << text << " radix " << radix;
      } else {
        // The text passed as the literal must come back, not the digits that were read.
        EXPECT_EQ(result->big_text(), "kept") << text << " radix " << radix;
      }
    }
  }
}

}  // namespace
