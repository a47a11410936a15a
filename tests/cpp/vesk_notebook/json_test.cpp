// JsonValue equality and the strict JSON reader: representations, errors
// with their positions, duplicate keys, and depth without recursion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_support/small_stack.h"
#include "vesk_notebook/json_parser.h"

namespace {

using vesk::JsonValue;
using vesk::parse_json;

// Parses short JSON texts and checks the resulting values, or the message and position of the
// error. Texts expected to be valid mostly go through the helper below, which reports a failed
// parse as a test failure and hands back a default value so that the test can go on. Texts
// expected to fail call parse_json directly and inspect its error. The later tests generate large
// or very deep inputs in loops, and the last one checks copying, moving and lookup on a single
// mixed value.
JsonValue parsed(std::string_view text) {
  auto value = parse_json(text);
  // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_TRUE(value.has_value()) << text << ": " << (value ? "" : value.error().text());
  return value ? std::move(*value) : JsonValue();
}

TEST(JsonValueTest, EqualityFollowsTheNotebookRules) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The pair -1 and 18446744073709551615 has the same 64 bits when stored, so equality has to look
  // at the sign and not only at the bits.
  const Case cases[] = {
      {"1", "1", true},
      {"1", "1.0", false},  // an integer never equals a float
      {"1.0", "1e0", true},
      {"0", "-0", true},  // both integers of value 0
      {"0.0", "-0.0", true},
      {"-1", "18446744073709551615", false},
      {"true", "1", false},
      {"null", "false", false},
      {"\"a\"", "\"\\u0061\"", true},
      {"[1, 2]", "[2, 1]", false},
      {"[1, [2]]", "[1, [2]]", true},
      {"{\"a\": 1, \"b\": [1.5]}", "{\"b\": [1.5], \"a\": 1}", true},
      {"{\"a\": 1}", "{\"a\": 1, \"b\": 2}", false},
      {"{\"a\": 1}", "{\"b\": 1}", false},
      {"{\"a\": {\"x\": 1}}", "{\"a\": {\"x\": 1.0}}", false},
  };
  for (const Case& c : cases) {
    // Each pair is compared both ways. With {"a": 1} against {"a": 1, "b": 2}, looking up the left
    // side's members in the right would find them all, so the sizes must count as well.
    EXPECT_EQ(parsed(c.a) == parsed(c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(parsed(c.b) == parsed(c.a), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(JsonValueTest, LargeObjectsCompareWhateverTheKeyOrder) {
  std::string forward = "{", backward = "{";
  // The comma goes before every member but the first here, and after every member but the last in
  // the descending loop, so both texts are valid JSON.
  for (int i = 0; i < 40; ++i) forward += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
  for (int i = 39; i >= 0; --i) backward += std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i) + (i ? "," : "");
  forward += "}";
  backward += "}";
  EXPECT_EQ(parsed(forward), parsed(backward));
  std::string changed = backward;
  // The text "k7":7 is six bytes long with its quotes and is replaced by six others. The opening
  // quote in the pattern keeps k17 and k37 from matching.
  changed.replace(changed.find("\"k7\":7"), 6, "\"k7\":8");
  EXPECT_NE(parsed(forward), parsed(changed));
}

TEST(JsonValueTest, NumbersKeepTheirRepresentation) {
  // This is 2^64 - 1, the largest unsigned value; -2^63 below is the smallest signed one. One step
  // beyond either end the kind changes to Float.
  EXPECT_EQ(parsed("18446744073709551615").kind(), JsonValue::Kind::Unsigned);
  EXPECT_EQ(parsed("18446744073709551615").as_unsigned(), 18446744073709551615ull);
  EXPECT_EQ(parsed("-9223372036854775808").kind(), JsonValue::Kind::Signed);
  EXPECT_EQ(parsed("-9223372036854775808").as_signed(), INT64_MIN);
  // Integers beyond 64 bits become the nearest float.
  EXPECT_EQ(parsed("18446744073709551616").kind(), JsonValue::Kind::Float);
  // The text is -2^63 - 1. Doubles of this size lie far more than 1 apart, so the nearest one is
  // -2^63 itself.
  EXPECT_EQ(parsed("-9223372036854775809").as_float(), -9223372036854775808.0);
  EXPECT_EQ(parsed("0.1").as_float(), 0.1);
  // Overflow gives infinity and is not a parse error; likewise the tiny value on the next line
  // becomes a zero.
  EXPECT_EQ(parsed("1e400").as_float(), HUGE_VAL);
  EXPECT_EQ(parsed("-1e-400").as_float(), 0.0);
  // Slightly below the smallest normal double, so the reader must round correctly in the subnormal
  // range too.
  EXPECT_EQ(parsed("2.2250738585072011e-308").as_float(), 2.2250738585072011e-308);
}

TEST(JsonValueTest, StringsDecodeEscapes) {
  EXPECT_EQ(parsed(R"("a\"\\\/\b\f\n\r\t")").as_string(), "a\"\\/\b\f\n\r\t");
  // The raw literal leaves the escapes for the JSON reader. The surrogate pair combines as 0x10000
  // + 0x3D * 0x400 + 0x200 = 0x1F600.
  EXPECT_EQ(parsed(R"("\u00e9\u20ac\ud83d\ude00")").as_string(), "\u00e9\u20ac\U0001F600");
  EXPECT_EQ(parsed("\"\u00e9 raw\"").as_string(), "\u00e9 raw");
}

TEST(JsonValueTest, ErrorsGiveTheirPosition) {
  struct Case {
    std::string text;
    std::string message;
    uint64_t line, column;
  };
  // Lines and columns start at 1. A bad escape is reported at its backslash, a duplicate key at
  // its opening quote, and a text that ends too early one column past its last character: "abc
  // without its closing quote gives column 5. In nested input the message names the innermost open
  // container.
  const Case cases[] = {
      {"", "unexpected end of input, expected a value", 1, 1},
      {"{\"cells\": [}", "expected a value", 1, 12},
      {"[1,]", "expected a value", 1, 4},
      {"{\"a\": 1,}", "expected a string key", 1, 9},
      {"{\"a\" 1}", "expected ':'", 1, 6},
      {"[1 2]", "expected ',' or ']'", 1, 4},
      {"{\"a\": 1 \"b\"}", "expected ',' or '}'", 1, 9},
      {"{}\n x", "trailing characters after the value", 2, 2},
      {"[\n  01]", "invalid number: leading zero", 2, 4},
      {"1.", "invalid number: expected a digit after '.'", 1, 3},
      {"-", "invalid number", 1, 2},
      {"1e+", "invalid number: expected a digit in the exponent", 1, 4},
      {"NaN", "expected a value", 1, 1},
      {"[tru]", "invalid literal", 1, 2},
      {"\"a\tb\"", "control character in a string", 1, 3},
      {"\"\\x\"", "invalid escape", 1, 2},
      {"\"\\u12G4\"", "invalid \\u escape", 1, 2},
      {"\"\\ud800\"", "unpaired surrogate in a \\u escape", 1, 2},
      {"\"\\udc00\\ud800\"", "unpaired surrogate in a \\u escape", 1, 2},
      {"\"abc", "unexpected end of input in a string", 1, 5},
      {"[\"\xC3\x28\"]", "invalid UTF-8", 1, 3},
      {"\"\xED\xA0\x80\"", "invalid UTF-8", 1, 2},  // an encoded surrogate
      {"\xEF\xBB\xBF{}", "unexpected byte order mark", 1, 1},
      {"{\"a\": 1, \"a\": 2}", "duplicate key \"a\"", 1, 10},
      {"[1, [2, {\"x\": [3", "unexpected end of input in an array", 1, 17},
      {"{\"x\": 1", "unexpected end of input in an object", 1, 8},
  };
  for (const Case& c : cases) {
    auto value = parse_json(c.text);
    // ASSERT ends the test here because error() may only be read when there is no value.
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_EQ(value.error(), (vesk::JsonError{c.message, c.line, c.column})) << c.text << " gave " << value.error().text();
  }
  EXPECT_EQ(parse_json("{\"cells\": [}").error().text(), "expected a value at line 1 column 12");
  EXPECT_EQ((vesk::JsonError{"no position", 0, 7}).text(), "no position");
}

TEST(JsonValueTest, DuplicateKeysInLargeObjectsNameTheFirstRepeat) {
  std::string text = "{";
  for (int i = 0; i < 30; ++i) text += "\"k" + std::to_string(i) + "\": 0, ";
  const size_t offset = text.size();
  // Both keys are repeats. The error must name k25, which repeats first in the text, although k3
  // was the earlier of the two to appear.
  text += "\"k25\": 1, \"k3\": 2}";
  auto value = parse_json(text);
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().message, "duplicate key \"k25\"");
  // The offset counts the bytes before the repeated key, all on one line, and columns start at 1,
  // hence the added one.
  EXPECT_EQ(value.error().column, offset + 1);
  // Equal keys in different objects are fine.
  EXPECT_TRUE(parse_json("[{\"a\": 1}, {\"a\": 2, \"b\": {\"a\": 3}}]").has_value());
}

TEST(JsonValueTest, DeepNestingNeedsNoDeepStack) {
  // The reader's test nests a million arrays; here objects and arrays
  // alternate, and a difference at the bottom must be found.
  constexpr int kDepth = 100'000;
  std::string objects;
  // Each round opens an object and an array, so the text is 200,000 levels deep.
  for (int i = 0; i < kDepth; ++i) objects += "{\"a\":[";
  objects += "1";
  for (int i = 0; i < kDepth; ++i) objects += "]}";
  std::string other = objects;
  // The keys are all "a", so the only 1 in the text is the innermost value.
  other[other.find('1')] = '2';
  // With 256 KiB for 200,000 levels there is little more than one byte of stack per level, so one
  // call per level would overflow. Parsing, copying, assigning and comparing run inside the
  // lambda, and so do the destructors at its end.
  tolvo_test::run_with_stack(256 * 1024, [&] {
    auto value = parse_json(objects);
    ASSERT_TRUE(value.has_value());
    JsonValue copy = *value;
    EXPECT_TRUE(copy == *value);
    JsonValue assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == *value);
    auto changed = parse_json(other);
    ASSERT_TRUE(changed.has_value());
    EXPECT_FALSE(*changed == *value);
  });
}

TEST(JsonValueTest, CopiesAndMovesKeepTheValue) {
  const JsonValue original = parsed(R"({"a": [1, -2, 2.5, "x", null, true, {"b": []}, [[]]], "c": {}})");
  JsonValue copy = original;
  EXPECT_EQ(copy, original);
  JsonValue moved = std::move(copy);
  EXPECT_EQ(moved, original);
  // A moved-from value is null, a state that callers can test for.
  EXPECT_TRUE(copy.is_null());
  moved = moved;  // self-assignment keeps it
  EXPECT_EQ(moved, original);
  // An empty object stays an object and does not turn into null; a missing key gives a null
  // pointer.
  EXPECT_EQ(original.as_object().find("c")->kind(), JsonValue::Kind::Object);
  EXPECT_EQ(original.as_object().find("missing"), nullptr);
}

}  // namespace
