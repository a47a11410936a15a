// The transformer on trees the parser's nesting budget would never let
// through, and on shapes no parse produces.
#include "python_safe_eval/transformer.h"

#include <string>

#include <gtest/gtest.h>

#include "builders.h"
#include "python_safe_eval/transform_source.h"
#include "test_support/small_stack.h"
#include "vesk_python_codegen/generator.h"

namespace tolvo::safe_eval {
namespace {

using namespace codegen_test;

constexpr int kDepth = 200000;

// The rewrite of `expr` printed, or the message that stands.
std::string rewritten(PyExpr expr) {
  Transformer transformer("", 0);
  transformer.transform_expression(expr);
  if (transformer.error()) return "error: " + *transformer.error();
  return expression_to_source(expr);
}

TEST(TransformerDeepTrees, LongChainsFromSource) {
  constexpr int kTerms = 100000;
  const std::string sum = "a" + repeat("+a", kTerms - 1);
  auto text = safe_eval(sum);
  ASSERT_TRUE(text.has_value()) << text.error();
  std::string expected;
  for (int i = 0; i < kTerms; ++i) {
    if (i > 0) expected += " + ";
    expected += "variable(context, source, (" + std::to_string(2 * i) + ", " + std::to_string(2 * i + 1) + "), 'a')";
  }
  EXPECT_EQ(*text, expected);

  // `a.b.b...` and `f()()...`: each link wraps the one before it.
  std::string attributes_expected;
  std::string calls_expected;
  for (int i = kTerms; i > 0; --i) {
    attributes_expected += "attribute(context, source, (0, " + std::to_string(2 * i + 1) + "), ";
    calls_expected += "call(context, source, (0, " + std::to_string(2 * i + 1) + "), ";
  }
  attributes_expected += "variable(context, source, (0, 1), 'a')" + repeat(", 'b')", kTerms);
  calls_expected += "variable(context, source, (0, 1), 'f')" + repeat(")", kTerms);
  EXPECT_EQ(safe_eval("a" + repeat(".b", kTerms)), attributes_expected);
  EXPECT_EQ(safe_eval("f" + repeat("()", kTerms)), calls_expected);
}

// Run on a stack far too small for a walk that recursed once per level.
constexpr size_t kSmallStack = 512 << 10;

TEST(TransformerDeepTrees, NestedFormsAndScopes) { tolvo_test::run_with_stack(kSmallStack, [] {
  PyExpr nested = name("x");
  for (int i = 0; i < kDepth; ++i) nested = list(std::move(nested));
  EXPECT_EQ(rewritten(std::move(nested)),
            repeat("[", kDepth) + "variable(context, source, (0, 0), 'x')" + repeat("]", kDepth));

  // Every lambda binds `x`; only the innermost body's `y` is read.
  PyExpr lambdas = binary(name("x"), BinaryOperator::Add, name("y"));
  for (int i = 0; i < kDepth; ++i) lambdas = lambda(parameters({}, {"x"}), std::move(lambdas));
  EXPECT_EQ(rewritten(std::move(lambdas)),
            repeat("lambda x: ", kDepth) + "x + variable(context, source, (0, 0), 'y')");

  // Each comprehension's first iterable sees the targets of those around it.
  PyExpr comprehensions = name("t");
  for (int i = 0; i < kDepth; ++i)
    comprehensions = list_comp(name("t"), clause(name("t", ExprContext::Store), std::move(comprehensions)));
  const std::string text = rewritten(std::move(comprehensions));
  EXPECT_TRUE(text.starts_with("[t for t in [t for t in ")) << text.substr(0, 80);
  EXPECT_TRUE(text.ends_with("in variable(context, source, (0, 0), 't')" + repeat("]", kDepth)));
}); }

TEST(Transformer, NamedTargetMustBeAName) {
  PyExpr named_attribute = ExprNamed{.target = attribute(name("o"), "a"), .value = name("v")};
  EXPECT_EQ(rewritten(std::move(named_attribute)),
            "error: Validation Error: Named expression target must be a simple variable name");
}

TEST(Transformer, CorrectedRangesAreFlooredAtZero) {
  PyExpr expr = attribute(name("o"), "a");
  expr.as<ExprAttribute>().range = TextRange(1, 9);
  expr.as<ExprAttribute>().value->as<ExprName>().range = TextRange(1, 2);
  Transformer transformer("", 2);
  transformer.transform_expression(expr);
  EXPECT_EQ(expression_to_source(expr),
            "attribute(context, source, (0, 7), variable(context, source, (0, 0), 'o'), 'a')");
  ASSERT_EQ(transformer.variable_reads().size(), 1u);
  EXPECT_EQ(transformer.variable_reads()[0].range, TextRange(1, 2));
}

}  // namespace
}  // namespace tolvo::safe_eval
