// Trees far deeper than the C stack could hold in a recursive walk print in
// full: the generator's walk keeps its work on a stack of its own.
#include <string>

#include <gtest/gtest.h>

#include "builders.h"
#include "vesk_python_codegen/generator.h"

namespace codegen_test {
namespace {

constexpr int kDepth = 200000;

TEST(GeneratorDeepTrees, LeftDeepChains) {
  PyExpr sum = name("a");
  for (int i = 0; i < kDepth; ++i) sum = binary(std::move(sum), BinaryOperator::Sub, name("a"));
  EXPECT_EQ(expression_to_source(sum), "a" + repeat(" - a", kDepth));

  PyExpr chain = name("x");
  for (int i = 0; i < kDepth; ++i) chain = i % 2 ? attribute(std::move(chain), "y") : call(std::move(chain));
  EXPECT_EQ(expression_to_source(chain), "x" + repeat("().y", kDepth / 2));
}

TEST(GeneratorDeepTrees, RightDeepAndNestedForms) {
  PyExpr power = name("a");
  for (int i = 0; i < kDepth; ++i) power = binary(name("a"), BinaryOperator::Pow, std::move(power));
  EXPECT_EQ(expression_to_source(power), repeat("a ** ", kDepth) + "a");

  PyExpr wrapped = name("a");
  for (int i = 0; i < kDepth; ++i) wrapped = binary(name("a"), BinaryOperator::Sub, std::move(wrapped));
  EXPECT_EQ(expression_to_source(wrapped), repeat("a - (", kDepth - 1) + "a - a" + repeat(")", kDepth - 1));

  PyExpr negation = name("x");
  for (int i = 0; i < kDepth; ++i) negation = unary(UnaryOperator::USub, std::move(negation));
  EXPECT_EQ(expression_to_source(negation), repeat("-", kDepth) + "x");

  PyExpr nested = name("x");
  for (int i = 0; i < kDepth; ++i) nested = list(std::move(nested));
  EXPECT_EQ(expression_to_source(nested), repeat("[", kDepth) + "x" + repeat("]", kDepth));

  PyExpr lambdas = conditional(name("a"), name("b"), lambda(std::nullopt, name("x")));
  for (int i = 0; i < kDepth; ++i) lambdas = conditional(name("a"), name("b"), std::move(lambdas));
  EXPECT_EQ(expression_to_source(lambdas), repeat("a if b else ", kDepth + 1) + "lambda: x");
}

TEST(GeneratorDeepTrees, NestedReplacementFields) {
  // Each field's expression begins with a brace, so every level inserts a
  // blank after its opening brace once its expression is written.
  constexpr int kFields = 2000;
  PyExpr inner = name("x");
  for (int i = 0; i < kFields; ++i) {
    const uint8_t quotes = i % 2 ? FStringFlags::DOUBLE_QUOTES : 0;
    inner = fstring(quotes, field(set(std::move(inner))));
  }
  std::string expected = "x";
  for (int i = 0; i < kFields; ++i) {
    const char quote = i % 2 ? '"' : '\'';
    expected = std::string("f") + quote + "{ {" + expected + "}}" + quote;
  }
  EXPECT_EQ(expression_to_source(inner), expected);
}

}  // namespace
}  // namespace codegen_test
