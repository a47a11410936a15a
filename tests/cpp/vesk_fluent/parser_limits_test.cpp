// The nesting limit and large inputs: deep sources fail cleanly within a
// small stack, and long ones parse in linear time.
#include <gtest/gtest.h>

#include "test_support/small_stack.h"
#include "test_util.h"

namespace vesk::fluent {
namespace {

using testing::parse;

std::string nested_placeables(size_t depth) {
  return "a = " + std::string(depth, '{') + "$x" + std::string(depth, '}') + "\n";
}

TEST(FluentParserLimits, SixteenLevelsParseSeventeenFail) {
  EXPECT_TRUE(parse(nested_placeables(16)).errors.empty());
  ParseResult deep = parse(nested_placeables(17));
  ASSERT_EQ(deep.errors.size(), 1u);
  EXPECT_EQ(deep.errors[0].text(), "Expressions are nested too deeply");
  EXPECT_EQ(deep.errors[0].start, 4u + 16u);  // the seventeenth "{"
  // Bundles parse with one level more.
  EXPECT_TRUE(parse(nested_placeables(17), kAuthoredNestingLimit + 1).errors.empty());
}

TEST(FluentParserLimits, ArgumentListsCountAsLevels) {
  auto calls = [](size_t placeables, size_t lists) {
    std::string s = "a = " + std::string(placeables, '{');
    for (size_t i = 0; i < lists; ++i) s += "F(";
    return s + "1" + std::string(lists, ')') + std::string(placeables, '}') + "\n";
  };
  EXPECT_TRUE(parse(calls(8, 8)).errors.empty());
  ParseResult deep = parse(calls(8, 9));
  ASSERT_EQ(deep.errors.size(), 1u);
  EXPECT_EQ(deep.errors[0].text(), "Expressions are nested too deeply");
}

TEST(FluentParserLimits, PatternsNestToTheLargestLimit) {
  // A select in a variant of a select, and so on: a pattern in each
  // placeable, one level of patterns more than of placeables.
  auto selects = [](size_t depth) {
    std::string inner = "v";
    for (size_t i = 0; i < depth; ++i) inner = "{ $x ->\n *[k] " + inner + "\n}";
    return "a = " + inner + "\n";
  };
  const ParseResult deepest = parse(selects(kMaxNestingLimit), kMaxNestingLimit);
  EXPECT_TRUE(deepest.errors.empty());
  const Expression* expression = std::get<Placeable>(std::get<Message>(deepest.resource.entries[0].value)
                                                         .value->elements[0].value).expression.operator->();
  for (size_t level = 1; level < kMaxNestingLimit; ++level) {
    const Pattern& variant = std::get<SelectExpression>(expression->value).variants[0].value;
    ASSERT_EQ(variant.elements.size(), 1u) << level;
    expression = std::get<Placeable>(variant.elements[0].value).expression.operator->();
  }
  const Pattern& last = std::get<SelectExpression>(expression->value).variants[0].value;
  EXPECT_EQ(std::get<TextElement>(last.elements[0].value).value.text(), "v");
  ParseResult deeper = parse(selects(kMaxNestingLimit + 1), kMaxNestingLimit);
  ASSERT_EQ(deeper.errors.size(), 1u);
  EXPECT_EQ(deeper.errors[0].text(), "Expressions are nested too deeply");
}

TEST(FluentParserLimits, HugeInputsFailCleanlyOnASmallStack) {
  tolvo_test::run_with_stack(256 << 10, [] {
    ParseResult braces = parse("a = " + std::string(100000, '{') + "\nb = ok\n");
    ASSERT_EQ(braces.errors.size(), 1u);
    EXPECT_EQ(braces.errors[0].text(), "Expressions are nested too deeply");
    EXPECT_EQ(std::get<Message>(braces.resource.entries[1].value).id.name.text(), "b");

    std::string line = "a = ";
    while (line.size() < 10'000'000) line += "text { $x } { F(1, \"s\") } ";
    line += "}\n";
    ParseResult long_line = parse(line);
    ASSERT_EQ(long_line.errors.size(), 1u);
    EXPECT_EQ(long_line.errors[0].text(), "Unbalanced closing brace");
    EXPECT_EQ(long_line.errors[0].start, line.size() - 2);
  });
}

TEST(FluentParserLimits, ReleasingADeepTreeNeedsLittleStack) {
  // Trees deeper than any parse gives, built by hand: their release queues
  // the nested nodes instead of recursing through them, whether they nest
  // through placeables or through the arguments of term references.
  using Wrap = Expression (*)(Expression);
  const Wrap wraps[] = {
      [](Expression inner) { return Expression{InlineExpression{Placeable{Box<Expression>(std::move(inner))}}}; },
      [](Expression inner) {
        CallArguments arguments;
        arguments.positional.push_back(InlineExpression{Placeable{Box<Expression>(std::move(inner))}});
        return Expression{InlineExpression{TermReference{Identifier{}, std::nullopt, std::move(arguments)}}};
      },
  };
  for (const Wrap wrap : wraps) {
    tolvo_test::run_with_stack(256 << 10, [wrap] {
      Expression expression{InlineExpression{VariableReference{}}};
      for (int i = 0; i < 200000; ++i) expression = wrap(std::move(expression));
    });
  }
}

}  // namespace
}  // namespace vesk::fluent
