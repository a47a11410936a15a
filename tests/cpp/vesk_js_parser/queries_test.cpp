// Static property names, the inner expression and the number texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "js_test_helpers.h"
#include "vesk_js_parser/parser.h"
#include "vesk_js_parser/queries.h"

namespace vesk {
namespace {

// The static name of the key of the only property of `({ ... })`.
std::optional<std::string> key_name(const std::string& object_literal) {
  // Without the parentheses a leading `{` would open a block and `a: 1` would be a labelled
  // statement.
  const std::string text = "(" + object_literal + ")";
  const JsParsedProgram parsed = parse_js_module(text);
  EXPECT_TRUE(parsed.ok()) << object_literal;
  // EXPECT does not leave the function, so this return keeps the lines below from reading the tree
  // of a failed parse.
  if (!parsed.ok()) return "<parse error>";
  const JsNode* object = inner_expression(parsed.program->items[0]->a);
  EXPECT_EQ(object->kind, JsNodeKind::ObjectExpression);
  return static_property_name(*object->items[0]->a);
}

// Keys are compared by the string the language would use at run time. 0x20000000000001 is 2^53 +
// 1, which a double cannot hold, so it becomes 9007199254740992, while the BigInt 2^69 - 1 keeps
// all its digits. No value means that no static name is given; this includes `[true]` and
// `[("b")]`, as parentheses inside a computed key are not stripped.
TEST(JsQueries, StaticPropertyNames) {
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"{ a: 1 }", "a"},
      {"{ \"b\": 1 }", "b"},
      {"{ [\"b\"]: 1 }", "b"},
      {"{ 1.50: 1 }", "1.5"},
      {"{ 0x10: 1 }", "16"},
      {"{ .5: 1 }", "0.5"},
      {"{ 1e21: 1 }", "1e+21"},
      {"{ 1e-7: 1 }", "1e-7"},
      {"{ 0.000001: 1 }", "0.000001"},
      {"{ 123456789012345680000: 1 }", "123456789012345680000"},
      {"{ 1_000.25e1: 1 }", "10002.5"},
      {"{ 0b11: 1 }", "3"},
      {"{ 0o17: 1 }", "15"},
      {"{ 0x20000000000001: 1 }", "9007199254740992"},
      {"{ 1e400: 1 }", "Infinity"},
      {"{ 10n: 1 }", "10"},
      {"{ 007n: 1 }", "<parse error>"},
      {"{ [0x1fffffffffffffffffn]: 1 }", "590295810358705651711"},
      {"{ [0b1111n]: 1 }", "15"},
      {"{ [null]: 1 }", "null"},
      {"{ [/a/g]: 1 }", "/a/g"},
      {"{ [`t`]: 1 }", "t"},
      {"{ [`\\x41`]: 1 }", "A"},
      {"{ if: 1 }", "if"},
      {"{ \\u0061: 1 }", "a"},
      {"{ [k]: 1 }", std::nullopt},
      {"{ [true]: 1 }", std::nullopt},
      {"{ [`${k}`]: 1 }", std::nullopt},
      {"{ [\"a\" + \"b\"]: 1 }", std::nullopt},
      {"{ [(\"b\")]: 1 }", std::nullopt},
  };
  for (const auto& [object, expected] : rows) {
    // The marker row is parsed directly, because key_name would record a failure for text that
    // does not parse.
    if (expected == "<parse error>") {
      EXPECT_FALSE(parse_js_module(std::string("(") + object + ")").ok()) << object;
      continue;
    }
    EXPECT_EQ(key_name(object), expected) << object;
  }
}

TEST(JsQueries, InnerExpressionStripsParenthesesOnly) {
  const JsParsedProgram parsed = parse_js_module("((a)); (b, c); (!d)");
  ASSERT_TRUE(parsed.ok());
  const JsNode* a = inner_expression(parsed.program->items[0]->a);
  EXPECT_EQ(a->kind, JsNodeKind::IdentifierReference);
  EXPECT_EQ(a->text, "a");
  // Offset 2 lies past both opening parentheses, so both layers were removed and the node keeps
  // its own range.
  EXPECT_EQ(a->start, 2u);
  EXPECT_EQ(inner_expression(parsed.program->items[1]->a)->kind, JsNodeKind::SequenceExpression);
  EXPECT_EQ(inner_expression(parsed.program->items[2]->a)->kind, JsNodeKind::UnaryExpression);
}

// The rows stand on both sides of each switch in notation: 1e20 is written out and 1e21 is not,
// 1e-6 is written out and 1.5e-7 is not. Negative zero loses its sign, and the digits are the
// shortest that read back as the same double, so 5e-324 has just one.
TEST(JsQueries, NumberToStringFollowsTheLanguage) {
  const std::pair<double, const char*> rows[] = {
      {0.0, "0"}, {-0.0, "0"}, {1.0, "1"}, {-2.5, "-2.5"}, {100.0, "100"}, {0.1 + 0.2, "0.30000000000000004"},
      {1e20, "100000000000000000000"}, {1e21, "1e+21"}, {1.5e300, "1.5e+300"}, {1e-6, "0.000001"},
      {1.5e-7, "1.5e-7"}, {5e-324, "5e-324"}, {123e-20, "1.23e-18"},
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(js_number_to_string(value), expected) << expected;
}

}  // namespace
}  // namespace vesk
