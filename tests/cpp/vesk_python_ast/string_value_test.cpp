// String-like values: flags, single and concatenated values, the lazily
// joined text and self-documenting field texts.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tree_fixture.h"

namespace {

using namespace vesk;
using vesk::test_support::stop_message;

// Adds two to the value's byte length for a one-character quote on each side, so `part("a", 0)`
// covers 0..3 and `part("bc", 4)` covers 4..8. Values needing a prefix, escapes or triple quotes
// would not fit this arithmetic.
StringLiteral part(std::string_view value, TextSize start) {
  return StringLiteral{.range = TextRange::at(start, static_cast<TextSize>(value.size() + 2)), .value = Text(value)};
}

// Every row goes through all five readers, so a bit that leaks into a neighbouring reader fails as
// well. For example 0x06 is 0x02 | 0x04, triple-quoted with the `Unicode` prefix, while 0x11 is
// 0x01 | 0x10, double quotes with `RawUpper`.
TEST(StringLiteralFlags, ReadTheirBits) {
  struct Case {
    uint8_t bits;
    QuoteStyle quotes;
    StringLiteralPrefix prefix;
    bool triple;
    bool unclosed;
    bool invalid;
  } cases[] = {
      {0x00, QuoteStyle::Single, StringLiteralPrefix::Empty, false, false, false},
      {0x01, QuoteStyle::Double, StringLiteralPrefix::Empty, false, false, false},
      {0x06, QuoteStyle::Single, StringLiteralPrefix::Unicode, true, false, false},
      {0x08, QuoteStyle::Single, StringLiteralPrefix::RawLower, false, false, false},
      {0x11, QuoteStyle::Double, StringLiteralPrefix::RawUpper, false, false, false},
      {0x60, QuoteStyle::Single, StringLiteralPrefix::Empty, false, true, true},
  };
  for (const Case& c : cases) {
    StringLiteralFlags flags{c.bits};
    EXPECT_EQ(flags.quote_style(), c.quotes) << int(c.bits);
    EXPECT_EQ(flags.prefix(), c.prefix) << int(c.bits);
    EXPECT_EQ(flags.triple_quoted(), c.triple) << int(c.bits);
    EXPECT_EQ(flags.unclosed(), c.unclosed) << int(c.bits);
    EXPECT_EQ(flags.invalid(), c.invalid) << int(c.bits);
  }
  // Setting invalid adds 0x20 and leaves the quote bit alone. This also tells the two bits of the
  // 0x60 row apart: 0x20 is invalid, so 0x40 is unclosed.
  EXPECT_EQ(StringLiteralFlags{0x01}.with_invalid().bits, 0x21);
}

TEST(OtherLiteralFlags, ReadTheirBits) {
  // The layout is not that of string literals: here 0x08 is `RawUpper`, 0x10 invalid and 0x20
  // unclosed, whereas a string literal reads the same bits as `RawLower`, `RawUpper` and invalid.
  // Raw bits must not be carried from one flag type to another.
  BytesLiteralFlags bytes{0x08 | 0x20};
  EXPECT_EQ(bytes.prefix(), RawPrefix::RawUpper);
  EXPECT_TRUE(bytes.unclosed());
  EXPECT_FALSE(bytes.invalid());
  EXPECT_TRUE(BytesLiteralFlags{0x10}.invalid());
  EXPECT_FALSE(BytesLiteralFlags{0x10}.unclosed());

  // For f-strings 0x10 means unclosed, although bytes literals read it as invalid.
  FStringFlags fstring{0x04 | 0x10 | 0x02};
  EXPECT_EQ(fstring.prefix(), RawPrefix::RawLower);
  EXPECT_TRUE(fstring.unclosed());
  EXPECT_TRUE(fstring.triple_quoted());
  EXPECT_EQ(TStringFlags{0x01}.quote_style(), QuoteStyle::Double);
  EXPECT_EQ(TStringFlags{0x00}.prefix(), RawPrefix::Regular);
}

TEST(StringLiteralValue, SingleAndConcatenated) {
  StringLiteralValue single = StringLiteralValue::single(part("a", 0));
  EXPECT_FALSE(single.is_implicit_concatenated());
  ASSERT_EQ(single.parts().size(), 1u);
  EXPECT_EQ(single.to_str(), "a");

  StringLiteralValue joined =
      StringLiteralValue::concatenated(ThinList<StringLiteral>::of(part("a", 0), part("bc", 4)));
  EXPECT_TRUE(joined.is_implicit_concatenated());
  ASSERT_EQ(joined.parts().size(), 2u);
  EXPECT_EQ(joined.parts()[1].value, "bc");
  // Bound before the first `to_str()`, so the same record shows that concatenating joins nothing
  // and that the first request does.
  const auto& concatenated = std::get<ConcatenatedStringLiteral>(joined.inner);
  EXPECT_FALSE(concatenated.has_joined_value());
  std::string_view first = joined.to_str();
  EXPECT_EQ(first, "abc");
  EXPECT_TRUE(concatenated.has_joined_value());
  EXPECT_EQ(joined.to_str().data(), first.data());  // built once, then kept

  // Moving the record keeps the joined text.
  StringLiteralValue moved = std::move(joined);
  // Comparing pointers, not contents, shows that the buffer itself went along with the move, so
  // views taken earlier still point at live text.
  EXPECT_EQ(moved.to_str().data(), first.data());
}

TEST(StringLiteralValue, ConcurrentFirstRequestsGetOneText) {
  ThinList<StringLiteral> parts;
  // Each value is 26 bytes and its range 28, so a step of 30 keeps the ranges apart.
  for (int i = 0; i < 64; ++i) parts.push_back(part("a long enough part of text", static_cast<TextSize>(i * 30)));
  StringLiteralValue value = StringLiteralValue::concatenated(std::move(parts));
  // Sized before the threads start, so each one writes only its own slot and the vector never
  // reallocates under them.
  std::vector<const char*> seen(8);
  std::vector<std::thread> threads;
  // `t` is captured by value because the loop goes on changing it while the threads run.
  for (size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = value.to_str().data(); });
  for (std::thread& thread : threads) thread.join();
  // Equal pointers mean that all threads got the one stored text, even if several found it missing
  // at the same time.
  for (const char* data : seen) EXPECT_EQ(data, seen[0]);
  EXPECT_EQ(value.to_str().size(), 64u * 26);
}

TEST(LiteralValues, ConcatenatingFewerThanTwoPartsStops) {
  EXPECT_EQ(stop_message([] { StringLiteralValue::concatenated(ThinList<StringLiteral>::of(part("a", 0))); }),
            "Use `StringLiteralValue::single` to create single-part strings");
  EXPECT_EQ(stop_message([] { BytesLiteralValue::concatenated({}); }),
            "Use `BytesLiteralValue::single` to create single-part bytestrings");
  EXPECT_EQ(stop_message([] { FStringValue::concatenated({}); }),
            "Use `FStringValue::single` to create single-part f-strings");
  EXPECT_EQ(stop_message([] { TStringValue::concatenated({}); }),
            "Use `TStringValue::single` to create single-part t-strings");
  // Building the record directly skips `concatenated`, so the constructor has to enforce the limit
  // of two parts with its own assertion.
  EXPECT_EQ(stop_message([] { ConcatenatedStringLiteral(ThinList<StringLiteral>{}); }),
            "assertion failed: strings.len() > 1");
}

TEST(FStringValue, PlainStringBeforeAnFString) {
  // 'a' f'{x}'
  FStringValue value = FStringValue::concatenated(ThinList<FStringPart>::of(
      part("a", 0),
      FString{.range = TextRange(4, 10),
              .elements = ThinList<InterpolatedStringElement>::of(InterpolatedElement{
                  .range = TextRange(6, 9), .expression = ExprName{.range = TextRange(7, 8), .id = Name("x")}})}));
  ASSERT_EQ(value.parts().size(), 2u);
  EXPECT_EQ(value.parts()[0].index(), 0u);  // Literal
  EXPECT_EQ(value.parts()[1].index(), 1u);  // FString
  const auto& element = std::get<InterpolatedElement>(std::get<FString>(value.parts()[1]).elements[0]);
  // The element above was built without these three members, so this pins their defaults.
  EXPECT_EQ(element.conversion, ConversionFlag::None);
  EXPECT_FALSE(element.debug_text.has_value());
  EXPECT_FALSE(element.format_spec.has_value());
}

TEST(DebugText, SplitsIntoLeadingExpressionAndTrailing) {
  struct Case {
    std::string_view text;
    uint32_t a, b;
    std::string_view leading, expression, trailing;
  } cases[] = {
      {"x=", 0, 1, "", "x", "="},        // f'{x=}'
      {" x = ", 1, 2, " ", "x", " = "},  // f'{ x = }'
      {"é=", 0, 2, "", "é", "="},
  };
  for (const Case& c : cases) {
    // The two numbers are byte offsets that cut the text into [0, a), [a, b) and [b, end). `é`
    // takes two bytes in UTF-8, hence b = 2 in the last row.
    DebugText debug(c.text, c.a, c.b);
    EXPECT_EQ(debug.leading(), c.leading);
    EXPECT_EQ(debug.expression(), c.expression);
    EXPECT_EQ(debug.trailing(), c.trailing);
  }
  // The offsets must be ordered, stay within the text and fall on character boundaries; here 2 >
  // 1, and in the next check 3 lies past the two bytes of the text.
  EXPECT_NE(stop_message([] { DebugText("x=", 2, 1); }), "no stop");
  EXPECT_NE(stop_message([] { DebugText("x=", 0, 3); }), "no stop");
  EXPECT_NE(stop_message([] { DebugText("é=", 1, 2); }), "no stop");  // inside a character
}

TEST(ConversionFlag, ValuesAreTheConversionLetters) {
  EXPECT_EQ(static_cast<int>(ConversionFlag::None), -1);
  EXPECT_EQ(static_cast<char>(ConversionFlag::Str), 's');
  EXPECT_EQ(static_cast<char>(ConversionFlag::Ascii), 'a');
  EXPECT_EQ(static_cast<char>(ConversionFlag::Repr), 'r');
}

}  // namespace
