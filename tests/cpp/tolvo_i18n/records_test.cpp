// The shared pieces of the localisation records: the error record and its
// diagnostic JSON, the member writers, the text map, canonical decimals and
// the bidi-control test.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/text_checks.h"

namespace tolvo::i18n {
namespace {

// Pins the exact text produced by the record helpers: JSON is compared as whole strings, so member
// order, escaping and nulls all count, and text checks run over tables of accepted and rejected
// inputs. This helper starts from an empty string because the writer puts its output into a
// caller's buffer. Expected bytes outside ASCII are spelled as hex escapes.
std::string diagnostic(const I18nError& error) {
  std::string out;
  write_i18n_error_json(error, out);
  return out;
}

// Unset optional fields are still written, as null, and an empty related list as [], so the record
// has the same members whatever is set.
TEST(I18nError, DiagnosticJsonWithOnlyCodeAndMessage) {
  EXPECT_EQ(diagnostic(I18nError("I18N_X", "m")),
            R"({"code":"I18N_X","message":"m","path":null,"start":null,"end":null,"line":null,"column":null,)"
            R"("message_id":null,"related":[]})");
}

TEST(I18nError, DiagnosticJsonWithEveryField) {
  I18nError error("I18N_DUPLICATE_MESSAGE", "message \"a\" is defined twice\n");
  error.path = "app/en.ftl";
  error.start = 10;
  error.end = 11;
  error.line = 2;
  error.column = 1;
  error.message_id = "a";
  error.related.push_back({"previous definition is here", "app/en.ftl", 0, 1, 1, 1});
  // The start is the largest 64-bit unsigned value, which must come out digit for digit; a trip
  // through a double would round it.
  error.related.push_back({"x\ty", "p\xc3\xa9", 18446744073709551615ull, 0, 0, 0});
  // The two bytes of U+00E9 sit in an ordinary literal between the raw ones, because a raw string
  // would keep \xc3 as four characters. For the same reason \t and \" in the raw parts are the
  // JSON escapes expected in the output.
  EXPECT_EQ(diagnostic(error),
            R"({"code":"I18N_DUPLICATE_MESSAGE","message":"message \"a\" is defined twice\n","path":"app/en.ftl",)"
            R"("start":10,"end":11,"line":2,"column":1,"message_id":"a","related":[)"
            R"({"message":"previous definition is here","path":"app/en.ftl","start":0,"end":1,"line":1,"column":1},)"
            R"({"message":"x\ty","path":"p)"
            "\xc3\xa9"
            R"(","start":18446744073709551615,"end":0,"line":0,"column":0}]})");
}

TEST(JsonFields, MemberWritersAndStringMap) {
  std::string out;
  vesk::json::ObjectWriter object(out);
  object.begin();
  write_json_u32_field(object, "schema_version", 4294967295u);
  write_json_u64_field(object, "start", 18446744073709551615ull);
  write_json_optional_string_field(object, "detail", std::nullopt);
  write_json_optional_string_field(object, "description", "a\"b");
  object.end();
  EXPECT_EQ(out,
            R"({"schema_version":4294967295,"start":18446744073709551615,"detail":null,"description":"a\"b"})");

  // Keys come out in byte order, not insertion or alphabetical order: "B" (0x42) precedes "a"
  // (0x61), "a" precedes its extension "a-1", and U+00E9 (first byte 0xC3) follows "z" (0x7A).
  const StringMap map{{"b", "1"}, {"a", "2"}, {"a-1", "3"}, {"B", "4"}, {"\xc3\xa9", "5"}, {"z", "6"}};
  std::string text;
  write_string_map_json(map, text);
  EXPECT_EQ(text, "{\"B\":\"4\",\"a\":\"2\",\"a-1\":\"3\",\"b\":\"1\",\"z\":\"6\",\"\xc3\xa9\":\"5\"}");
  std::string empty;
  write_string_map_json({}, empty);
  EXPECT_EQ(empty, "{}");
}

TEST(JsonFields, ReadJsonU32) {
  vesk::json::Reader ok("4294967295", kRecordDepthLimit);
  // The largest value that fits; the next integer up must be an error rather than wrap to 0.
  EXPECT_EQ(*read_json_u32(ok), 4294967295u);
  vesk::json::Reader over("4294967296", kRecordDepthLimit);
  // Here message() ends with the position, column 10 being the last of the ten digits; the what
  // member compared below carries the description without a position.
  EXPECT_EQ(read_json_u32(over).error().message(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  vesk::json::Reader fraction("1.0", kRecordDepthLimit);
  EXPECT_EQ(read_json_u32(fraction).error().what, "invalid type: floating point `1.0`, expected u32");
}

// Trailing zeros go only from the fraction, then a bare point, then the sign of a zero: "-0.00"
// becomes "0", while "10" keeps its zero and "-0.50" its sign.
TEST(TextChecks, CanonicalDecimalText) {
  const struct {
    const char* text;
    const char* canonical;
  } present[] = {{"1.50", "1.5"},   {"1.500", "1.5"}, {"2.0", "2"},      {"-12.0", "-12"},  {"0.10", "0.1"},
                 {"-0.0", "0"},     {"-0", "0"},      {"-0.00", "0"},    {"-0.000", "0"},   {"-0.5", "-0.5"},
                 {"-0.50", "-0.5"}, {"10", "10"},     {"0", "0"},        {"-0.001", "-0.001"}, {"100.010", "100.01"}};
  for (const auto& c : present) EXPECT_EQ(canonical_decimal_text(c.text), c.canonical) << c.text;
  // Text outside the plain decimal form gives no value instead of being repaired: leading zeros, a
  // missing digit on either side of the point, a plus sign, exponents, spaces. The last entry is
  // U+0661, a digit in Unicode but not in ASCII.
  for (const char* text : {"01", "01.5", "1.", ".5", "+1", "1e3", "1.2.3", "-", "00", "", " 1", "1 ", "-.5", "--1",
                           "\xd9\xa1"}) {
    EXPECT_EQ(canonical_decimal_text(text), std::nullopt) << text;
  }
}

TEST(TextChecks, BidiControls) {
  // In order: U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
  const char* controls[] = {"\xd8\x9c",     "\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xaa", "\xe2\x80\xab",
                            "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa7",
                            "\xe2\x81\xa8", "\xe2\x81\xa9"};
  for (const char* control : controls) {
    EXPECT_TRUE(contains_bidi_control(control)) << control;
    // The control must also be found in mid-text, right after another multi-byte character.
    EXPECT_TRUE(contains_bidi_control(std::string("abc \xc3\xa9") + control + "tail")) << control;
  }
  // U+2028, U+200D, U+061B, U+2029, U+202F, U+2065 and plain text are not controls.
  for (const char* text : {"\xe2\x80\xa8", "\xe2\x80\x8d", "\xd8\x9b", "\xe2\x80\xa9", "\xe2\x80\xaf",
                           "\xe2\x81\xa5", "plain ASCII", ""}) {
    EXPECT_FALSE(contains_bidi_control(text)) << text;
  }
}

TEST(TextChecks, QuotedForm) {
  EXPECT_EQ(quoted_form("hello"), "\"hello\"");
  EXPECT_EQ(quoted_form("x\ty\"\\"), "\"x\\ty\\\"\\\\\"");
  // The length is passed explicitly because a view built from the bare literal would stop at the
  // leading NUL and be empty.
  EXPECT_EQ(quoted_form(std::string_view("\0\n\r", 3)), "\"\\0\\n\\r\"");
  // The right-to-left mark U+200F is escaped by code point, while the printable U+00E9 stays as
  // its own bytes.
  EXPECT_EQ(quoted_form("\xe2\x80\x8f\xc3\xa9"), "\"\\u{200f}\xc3\xa9\"");
}

}  // namespace
}  // namespace tolvo::i18n
