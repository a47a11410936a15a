// Typed message arguments: the reader and the checks of one argument.
#include "tolvo_i18n/compiler/typed_arguments.h"

#include <gtest/gtest.h>

namespace tolvo::i18n {
namespace {

// Checks the path of a message argument from JSON text to an accepted or refused value. The reader
// turns an object of named arguments into tagged type and value strings, and a separate check then
// compares one tagged argument with its declared type. The tests cover that check first, then the
// wire grammars and paragraph boundaries it involves, and the reader's results and exact error
// texts. The last test holds the compact and spaced JSON forms to the same outcome.
struct CheckCase {
  const char* declared;
  const char* type;
  const char* value;
  const char* code;     // empty when accepted
  const char* message;
};

TEST(TypedArguments, CheckTable) {
  // Declared names and wire tags are different vocabularies: a declared "Decimal" needs the tag
  // "decimal". A declared "scalar" accepts several tags, but the value must still fit the tag it
  // came with, so "5.5" tagged int fails. A datetime needs a zone, and its offset sign must be
  // ASCII, not U+2212. The row holding both U+200F and a newline fixes which error is reported
  // when two apply: the bidi one.
  const CheckCase cases[] = {
      {"scalar", "int", "5", "", ""},
      {"scalar", "str", "a\u2028b", "", ""},
      {"scalar", "decimal", "5.25", "", ""},
      {"scalar", "scalar", "5", "I18N_ARGUMENT_TAG", R"($n expects a safe scalar wire type, got "scalar")"},
      {"scalar", "int", "5.5", "I18N_ARGUMENT_VALUE", "$n has an invalid scalar wire value"},
      {"Decimal", "Decimal", "5", "I18N_ARGUMENT_TAG", R"($n expects wire type "decimal", got "Decimal")"},
      {"Decimal", "decimal", "-0", "", ""},
      {"Decimal", "decimal", "01.5", "I18N_ARGUMENT_VALUE", "$n has an invalid Decimal wire value"},
      {"int", "int", "-0", "I18N_ARGUMENT_VALUE", "$n has an invalid int wire value"},
      {"int", "int", "08", "I18N_ARGUMENT_VALUE", "$n has an invalid int wire value"},
      {"int", "int", "-42", "", ""},
      {"datetime", "datetime", "2024-03-01T10:00:00", "I18N_ARGUMENT_VALUE", "$n has an invalid datetime wire value"},
      {"datetime", "datetime", "2024-03-01T10:00:00Z", "", ""},
      {"datetime", "datetime", "2024-03-01T10:00:00+01:00", "", ""},
      {"datetime", "datetime", "2024-03-01T10:00:00−01:00", "I18N_ARGUMENT_VALUE",
       "$n has an invalid datetime wire value"},
      {"Slot", "slot", "__TOLVO_SLOT_a__", "", ""},
      {"Slot", "slot", "__TOLVO_SLOT_", "I18N_ARGUMENT_VALUE", "$n has an invalid Slot wire value"},
      {"str", "str", "a\nb", "I18N_ARGUMENT_PARAGRAPH", "$n contains a paragraph boundary"},
      {"str", "str", "a\u2029b", "I18N_ARGUMENT_PARAGRAPH", "$n contains a paragraph boundary"},
      {"str", "str", "a\u0085b", "I18N_ARGUMENT_PARAGRAPH", "$n contains a paragraph boundary"},
      {"str", "str", "a\u200F\nb", "I18N_ARGUMENT_BIDI", "$n contains a prohibited bidi-control character"},
      {"str", "str", "a\u000Bb\u000C", "", ""},
      {"float", "str", "1", "I18N_ARGUMENT_TYPE_UNSUPPORTED", R"(unsupported source type "float" for $n)"},
      {"str", "int", "1", "I18N_ARGUMENT_TAG", R"($n expects wire type "str", got "int")"},
  };
  for (const CheckCase& c : cases) {
    // The name "n" is what appears as $n in the expected messages.
    auto result = check_typed_argument("n", c.declared, TaggedArg{c.type, c.value});
    if (*c.code == '\0') {
      EXPECT_TRUE(result.has_value()) << c.declared << " " << c.value << ": " << result.error().message;
    } else {
      // Has to stop the test here, because the next lines read error(), which exists only on a
      // refused result.
      ASSERT_FALSE(result.has_value()) << c.declared << " " << c.value;
      EXPECT_EQ(result.error().code, c.code) << c.value;
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

TEST(TypedArguments, WireValueRules) {
  // An integer has one spelling: no plus sign, no leading zeros and no negative zero.
  for (const char* valid : {"0", "7", "-42"}) EXPECT_TRUE(is_int_wire_value(valid)) << valid;
  for (const char* invalid : {"", "-", "+1", "007", "-0", "1.0"}) EXPECT_FALSE(is_int_wire_value(invalid)) << invalid;
  // Decimals do allow "-0" and trailing zeros, but a point needs digits on both sides and
  // exponents are refused.
  for (const char* valid : {"0", "-0", "12.50", "-0.001"}) EXPECT_TRUE(is_decimal_wire_value(valid)) << valid;
  for (const char* invalid : {"", ".5", "5.", "01.5", "1.2.3", "1e3", "+1"}) {
    EXPECT_FALSE(is_decimal_wire_value(invalid)) << invalid;
  }
}

TEST(TypedArguments, ReaderTakesObjectsAndPairsAndKeepsTheLaterName) {
  // An argument may be an object, with its fields in either order, or a pair with the type first.
  // The name "a" occurs twice, so three entries leave two arguments and "a" holds the later
  // decimal 2.5.
  auto args = read_typed_arguments(
      R"( {"a":{"value":"1","type":"int"},"b":["str","x"],"a":{"type":"decimal","value":"2.5"}} )");
  ASSERT_TRUE(args) << args.error().message();
  ASSERT_EQ(args->size(), 2u);
  EXPECT_EQ(args->at("a"), (TaggedArg{"decimal", "2.5"}));
  EXPECT_EQ(args->at("b"), (TaggedArg{"str", "x"}));
  EXPECT_TRUE(read_typed_arguments("{}")->empty());
}

TEST(TypedArguments, ReaderErrorsSayWhatWasExpected) {
  // Columns count from 1 and point to where the reader noticed the problem. In the missing-field
  // row that is the inner closing brace at column 19, since only there is it certain that no value
  // follows; in the duplicate row it is the closing quote of the second "type", column 25.
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {"[]", "invalid type: sequence, expected a map at line 1 column 1"},
      {R"({"a":5})", "invalid type: integer `5`, expected struct TaggedArg at line 1 column 6"},
      {R"({"a":{"type":"int"}})", "missing field `value` at line 1 column 19"},
      {R"({"a":{"type":"int","type":"int"}})", "duplicate field `type` at line 1 column 25"},
      {R"({"a":{"type":1,"value":"1"}})", "invalid type: integer `1`, expected a string at line 1 column 14"},
      {R"({"a":["int"]})", "invalid length 1, expected struct TaggedArg with 2 elements at line 1 column 12"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (const Case& c : cases) {
    auto args = read_typed_arguments(c.json);
    ASSERT_FALSE(args) << c.json;
    EXPECT_EQ(args.error().message(), c.message) << c.json;
  }
  // An extra field is refused even when type and value are both present. Only the start of the
  // text is compared, so whatever follows it is left open.
  auto third = read_typed_arguments(R"({"a":{"type":"int","value":"1","x":"y"}})");
  ASSERT_FALSE(third);
  EXPECT_TRUE(third.error().what.starts_with("unknown field `x`, expected `type` or `value`")) << third.error().what;
}

TEST(TypedArguments, ParagraphBoundaries) {
  // U+0085 and U+2029 take two and three bytes in UTF-8, so they must be found as whole sequences,
  // unlike the single-byte controls.
  for (const char* text : {"\n", "\r", "\x1C", "\x1D", "\x1E", "\u0085", "\u2029"}) {
    EXPECT_TRUE(has_paragraph_boundary(std::string("a") + text + "b")) << text;
  }
  // Near misses for a bytewise search: U+2028 and U+2030 share their first two bytes with U+2029,
  // and U+00C2 is encoded as C3 82 although its number equals the first byte of U+0085.
  for (const char* text : {"", "plain", "\u2028", "\v", "\f", "\u00C2", "\u2028\u2030"}) {
    EXPECT_FALSE(has_paragraph_boundary(text)) << text;
  }
}

}  // namespace
}  // namespace tolvo::i18n

namespace tolvo::i18n {
namespace {

// The compact form has a faster reading; it must read as the general one:
// the same argument lists from the compact and the spaced text, and the
// general reader's errors for compact-looking texts that are not JSON.
TEST(TypedArguments, CompactAndSpacedFormsReadAlike) {
  const std::pair<const char*, const char*> pairs[] = {
      {R"({"b":{"type":"int","value":"1"},"a":{"type":"str","value":"é"}})",
       R"( { "b" : { "type" : "int" , "value" : "1" } , "a" : { "value" : "é" , "type" : "str" } } )"},
      {R"({"a":{"type":"int","value":"1"},"a":{"type":"str","value":"2"}})",
       R"({"a":["int","1"], "a":["str","2"]})"},
      {R"({"a\u0062":{"type":"str","value":"x\ty"}})", R"({"ab" : {"type":"str","value":"x\u0009y"}})"},
      {"{}", " { } "},
  };
  for (const auto& [compact, spaced] : pairs) {
    auto a = read_typed_arguments(compact);
    auto b = read_typed_arguments(spaced);
    ASSERT_TRUE(a && b) << compact;
    // Equal sizes are required before the loop below, which tests only the first iterator against
    // its end.
    ASSERT_EQ(a->size(), b->size()) << compact;
    // Walking both in step compares the order of the arguments as well as their names and values.
    for (auto i = a->begin(), j = b->begin(); i != a->end(); ++i, ++j) EXPECT_EQ(*i, *j) << compact;
  }
  // Each text starts like the compact form and breaks only after a complete argument, which fills
  // columns 1 to 31. The stray x and the brace after the comma are thus both at column 33, while
  // the unclosed object ends at 31.
  struct Case {
    const char* json;
    const char* message;
  } errors[] = {
      {R"({"a":{"type":"int","value":"1"}}x)", "trailing characters at line 1 column 33"},
      {R"({"a":{"type":"int","value":"1"},})", "key must be a string at line 1 column 33"},
      {R"({"a":{"type":"int","value":"1"})", "EOF while parsing an object at line 1 column 31"},
  };
  for (const Case& c : errors) {
    auto r = read_typed_arguments(c.json);
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().message(), c.message) << c.json;
  }
}

}  // namespace
}  // namespace tolvo::i18n
