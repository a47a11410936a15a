// The pull reader: syntax errors and their positions, strings and escapes,
// numbers, and the nesting limit on a small stack.
#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "vesk_json/reader.h"
#include "vesk_support/try.h"

namespace vesk::json {
namespace {

// The reader's message for `text` read as one free value, or "(read)".
std::string free_value(std::string_view text, uint32_t max_depth = 127) {
  // Reads the value and then requires that only whitespace follows, so a text passes only as a
  // whole document. The first failure decides the message.
  Reader reader(text, max_depth);
  auto r = reader.skip_value();
  // The trailing check runs only after the value was read, since its result replaces `r` and would
  // otherwise hide the earlier error.
  if (r) r = reader.read_trailing();
  return r ? "(read)" : r.error().message();
}

// Columns start at 1 and count characters, not bytes: in the row with two accented letters the `x`
// is the ninth byte but column 7. An unexpected character is reported at its own column, the end
// of input at the number of characters read, so `[1,]` gives 4 and `[1,` gives 3. A line break
// counts as column 0 of the line it opens.
TEST(JsonReader, SyntaxErrors) {
  const struct {
    // A C string ends at its first zero byte, so no row can hold a raw zero byte inside its text.
    const char* text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,]", "expected value at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\"=1}", "expected `:` at line 1 column 5"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulL", "expected value at line 1 column 4"},
      {"True", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"-Infinity", "invalid number at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"01", "trailing characters at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {".5", "expected value at line 1 column 1"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "unexpected end of hex escape at line 1 column 5"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"[\"\xc3\xa9\xc3\xa9\" x]", "expected `,` or `]` at line 1 column 7"},
      {"\n\n  [\n  1,,", "expected value at line 4 column 5"},
  };
  // The input is printed on failure, because the message alone does not tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(free_value(c.text), c.message) << c.text;
}

TEST(JsonReader, AcceptsValidText) {
  // Skipping checks the grammar without converting, so an integer too large for 64 bits passes. A
  // repeated member name passes as well; refusing it is left to the record helpers.
  for (const char* text : {"0", "-0", "-0.0e-0", "1E+10", "123456789012345678901234567890", "true", "false", "null",
                           "\"\"", "[]", "{}", " [ 1 , { \"a\" : [ null ] } , \"x\" ] ", "\"\x7f\"",
                           "{\"a\":1,\"a\":2}", "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\""}) {
    EXPECT_EQ(free_value(text), "(read)") << text;
  }
}

// Returns the decoded string or the error message, and does not look at what follows the closing
// quote. The block test relies on that when it leaves text after the string.
std::string decoded(std::string_view text) {
  Reader reader(text, 127);
  auto r = reader.read_string();
  return r ? *r : r.error().message();
}

TEST(JsonReader, DecodesEscapes) {
  // The pair joins into one code point: 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600, which takes four
  // bytes in UTF-8.
  EXPECT_EQ(decoded(R"("\ud83d\ude00")"), "\xf0\x9f\x98\x80");
  EXPECT_EQ(decoded(R"("a\u00e9\u20ac\n\/")"), "a\xc3\xa9\xe2\x82\xac\n/");
  // The length is given explicitly, because a literal "\0" would convert to an empty string.
  EXPECT_EQ(decoded(R"("\u0000")"), std::string(1, '\0'));
  EXPECT_EQ(decoded("\"plain \xe2\x80\xa8 text\""), "plain \xe2\x80\xa8 text");
  // The highest pair gives U+10FFFF, the last code point there is. It also covers upper case hex
  // digits.
  EXPECT_EQ(decoded(R"("\uDBFF\uDFFF")"), "\xf4\x8f\xbf\xbf");
}

// Long strings are scanned sixteen bytes at a time: each kind of byte
// that ends a plain run is found wherever it falls in a block.
TEST(JsonReader, StringBytesAtEveryPlaceOfABlock) {
  // Forty places cover two whole blocks of sixteen and half of a third, so the byte under test
  // falls at each offset of a block.
  for (size_t at = 0; at < 40; ++at) {
    const std::string before(at, 'a');
    // Both runs together have 39 letters, so the amount of plain text stays the same while the
    // tested byte moves.
    const std::string after(39 - at, 'b');
    // The opening quote is column 1 and the letters take the next `at` columns, so the tested byte
    // stands at `at` + 2. With no letters before it that is column 2.
    const std::string column = " at line 1 column " + std::to_string(at + 2);
    EXPECT_EQ(decoded("\"" + before + "\\n" + after + "\""), before + "\n" + after) << at;
    EXPECT_EQ(decoded("\"" + before + "\xc3\xa9" + after + "\""), before + "\xc3\xa9" + after) << at;
    // 0x7f lies outside the refused control range and must come through unchanged.
    EXPECT_EQ(decoded("\"" + before + "\x7f" + after + "\""), before + "\x7f" + after) << at;
    // Here the tested byte is the closing quote itself: decoding stops there and the letters after
    // it stay unread.
    EXPECT_EQ(decoded("\"" + before + "\"" + after), before) << at;
    EXPECT_EQ(decoded("\"" + before + "\x01" + after + "\""),
              "control character (\\u0000-\\u001F) found while parsing a string" + column)
        << at;
    EXPECT_EQ(decoded("\"" + before + "\xff" + after + "\""), "invalid unicode code point" + column) << at;
    // Without a closing quote the error names the last character read: the opening quote plus `at`
    // letters.
    EXPECT_EQ(decoded("\"" + before), "EOF while parsing a string at line 1 column " + std::to_string(at + 1)) << at;
  }
}

TEST(JsonReader, StringViewsSurviveUntilTheNextRead) {
  Reader reader(R"(["a\nb","plain"])", 127);
  ASSERT_TRUE(reader.begin_array("a sequence"));
  // `first` tells next_element whether a comma is due before the element. It is set once here and
  // then kept up to date by next_element.
  bool first = true;
  ASSERT_TRUE(*reader.next_element(first));
  // This string has an escape and the next one has none, so both a decoded and a plain text are
  // seen through a view. Each view is compared before the reader moves on.
  EXPECT_EQ(*reader.read_string_view(), "a\nb");
  ASSERT_TRUE(*reader.next_element(first));
  EXPECT_EQ(*reader.read_string_view(), "plain");
  // False means that the closing bracket has been consumed, which is why the trailing check can
  // follow directly.
  EXPECT_FALSE(*reader.next_element(first));
  EXPECT_TRUE(reader.read_trailing());
}

TEST(JsonReader, IntegersAndNumbers) {
  Reader u64("18446744073709551615", 127);
  EXPECT_EQ(*u64.read_u64(), 18446744073709551615ull);
  Reader over("18446744073709551616", 127);
  // `what` is the text without the position that message() adds. The number is quoted as written,
  // although it is one more than a u64 can hold.
  EXPECT_EQ(over.read_u64().error().what, "invalid value: integer `18446744073709551616`, expected u64");
  Reader i32("-2147483648", 127);
  EXPECT_EQ(*i32.read_i32(), -2147483648);
  Reader minus_zero("-0", 127);
  // Negative zero is accepted for an unsigned type, as its value is in range.
  EXPECT_EQ(*minus_zero.read_u32(), 0u);
  Reader number("-1.5e3", 127);
  const NumberText text = *number.read_number();
  EXPECT_EQ(text.text, "-1.5e3");
  EXPECT_FALSE(text.is_integer);
  Reader boolean("false", 127);
  EXPECT_EQ(*boolean.read_bool(), false);
  Reader not_bool("0", 127);
  EXPECT_EQ(not_bool.read_bool().error().what, "invalid type: integer `0`, expected a boolean");
  Reader escaped("\"a\\\"b\"", 127);
  // The string is quoted in the message with its inner quote still escaped.
  EXPECT_EQ(escaped.read_u32().error().what, "invalid type: string \"a\\\"b\", expected u32");
}

// The literal is split after \xa9 because the letter `c` is a hex digit and would be taken into
// the escape.
TEST(JsonReader, PositionsAfterGoingBackToAMark) {
  // Errors met while trying one form and then another report their own
  // places, forwards and backwards over line breaks.
  Reader reader("[\"a\",\n \"b\",\n  \"\xc3\xa9" "c\", x]", 127);
  ASSERT_TRUE(reader.begin_array("a sequence"));
  // This mark lies just after the opening bracket, so reading from it needs `first` set to true
  // again.
  const Reader::Mark start = reader.mark();
  bool first = true;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(*reader.next_element(first));
    ASSERT_TRUE(reader.skip_value());
  }
  // This mark lies after "b" but before its comma, so reading from it needs `first` set to false.
  const Reader::Mark third = reader.mark();
  ASSERT_TRUE(*reader.next_element(first));
  EXPECT_EQ(reader.read_u32().error().message(),
            "invalid type: string \"\xc3\xa9" "c\", expected u32 at line 3 column 6");
  reader.reset(start);
  first = true;
  ASSERT_TRUE(*reader.next_element(first));
  EXPECT_EQ(reader.read_bool().error().message(), "invalid type: string \"a\", expected a boolean at line 1 column 4");
  reader.reset(third);
  first = false;
  ASSERT_TRUE(*reader.next_element(first));
  ASSERT_TRUE(reader.skip_value());
  ASSERT_TRUE(*reader.next_element(first));
  EXPECT_EQ(reader.skip_value().error().message(), "expected value at line 3 column 9");
  reader.reset(start);
  // One character, the bracket, comes before the mark, hence column 1.
  EXPECT_EQ(reader.error_here("here").message(), "here at line 1 column 1");
}

std::string repeat(std::string_view text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

// A limit of n lets n + 1 levels open: with 127 the 128th bracket is read and the 129th refused at
// its own column. With a limit of 1 the third `{` fails, at column 11, since each level before it
// takes five characters.
TEST(JsonReader, NestingLimit) {
  EXPECT_EQ(free_value(repeat("[", 128) + repeat("]", 128)), "(read)");
  EXPECT_EQ(free_value(repeat("[", 129) + repeat("]", 129)), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(free_value(repeat("{\"a\":", 3) + "1}}}", 1), "recursion limit exceeded at line 1 column 11");
  EXPECT_EQ(free_value("[[]]", 0), "recursion limit exceeded at line 1 column 2");
  // A million open brackets fail at the limit without nesting native calls.
  tolvo_test::run_with_stack(64 * 1024, [] {
    EXPECT_EQ(free_value(repeat("[", 1000000)), "recursion limit exceeded at line 1 column 129");
    // Each repeat is six characters and opens two levels, so 64 repeats use up 128 levels in 384
    // characters and the next brace fails at column 385.
    EXPECT_EQ(free_value(repeat("{\"k\":[", 500000)), "recursion limit exceeded at line 1 column 385");
  });
}

}  // namespace
}  // namespace vesk::json
