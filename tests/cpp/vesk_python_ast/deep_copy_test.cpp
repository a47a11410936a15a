// Deep copies: equal to their source, independent of it, sharing only long
// identifier texts.
#include "vesk_python_ast/deep_copy.h"

#include <gtest/gtest.h>

#include "expr_builders.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/equality.h"

namespace {

using namespace vesk;
using namespace vesk::test_support::build;
using test_support::every_kind;

TEST(DeepCopy, CopyOutlivesItsSource) {
  // The text is taken while the source is alive, since after the inner block there is nothing left
  // to compare the copy with.
  std::string before;
  // The copy is declared outside the block so that it survives the source; the None literal is
  // just a placeholder until it is assigned.
  PyExpr copy = ExprNoneLiteral{};
  {
    PyExpr source = every_kind();
    before = debug_text(source);
    copy = deep_copy(source);
  }
  // Under the sanitizers a copy that still pointed into the source would be
  // reported here.
  EXPECT_EQ(debug_text(copy), before);
  // The comparison uses a newly built tree because the original is gone. It relies on every_kind
  // building an equal tree on each call.
  EXPECT_TRUE(expr_eq(copy, every_kind()));
}

TEST(DeepCopy, SharesLongIdentifierTextsOnly) {
  const std::string_view long_name = "identifier_longer_than_sixteen_bytes";
  const std::string_view long_text = "literal text longer than sixteen bytes";
  PyExpr source = call(name(long_name), exprs(str(long_text)));
  PyExpr copy = deep_copy(source);
  const auto& source_call = source.as<ExprCall>();
  const auto& copy_call = copy.as<ExprCall>();
  // Equal data pointers mean that both names use one buffer. A literal text of similar length must
  // not do this, as the unequal pointers below check.
  EXPECT_EQ(copy_call.func->as<ExprName>().id.data(), source_call.func->as<ExprName>().id.data());
  const auto& source_text = std::get<0>(source_call.arguments.args[0].as<ExprStringLiteral>().value.inner).value;
  const auto& copy_text = std::get<0>(copy_call.arguments.args[0].as<ExprStringLiteral>().value.inner).value;
  EXPECT_EQ(copy_text.view(), long_text);
  EXPECT_NE(copy_text.data(), source_text.data());
  // Lists are new blocks; an empty list stays on the shared empty header.
  EXPECT_NE(copy_call.arguments.args.header(), source_call.arguments.args.header());
  // The call has no keywords, so the copied list points at the common empty header and needs no
  // block of its own.
  EXPECT_EQ(copy_call.arguments.keywords.header(), ThinList<Keyword>::shared_empty_header());
}

// An absent parameter list must stay absent, and the empty lists and missing vararg inside a
// present one must stay empty and missing.
TEST(DeepCopy, LambdaParametersKeepTheirShape) {
  PyExpr without = lambda(integer(0));
  EXPECT_FALSE(deep_copy(without).as<ExprLambda>().parameters.has_value());

  PyExpr with = lambda(name("x"), parameter("x", integer(1)));
  PyExpr copy = deep_copy(with);
  const Parameters& parameters = *copy.as<ExprLambda>().parameters;
  EXPECT_EQ(parameters.args.size(), 1u);
  EXPECT_TRUE(parameters.posonlyargs.empty());
  EXPECT_TRUE(parameters.kwonlyargs.empty());
  EXPECT_FALSE(parameters.vararg.has_value());
  EXPECT_TRUE(expr_eq(copy, with));
}

TEST(DeepCopy, RecordsHeldByExpressions) {
  PyExpr source = every_kind();
  // Returns a reference into `source`, so the records taken from it below are valid only while
  // that tree lives and is not changed.
  auto of_kind = [&](ExprKind kind) -> const PyExpr& { return test_support::first_of_kind(source, kind); };
  const Parameters& parameters = *of_kind(ExprKind::Lambda).as<ExprLambda>().parameters;
  EXPECT_TRUE(record_eq(deep_copy(parameters), parameters));
  EXPECT_TRUE(record_eq(deep_copy(*parameters.kwarg), *parameters.kwarg));

  const auto& generators = of_kind(ExprKind::ListComp).as<ExprListComp>().generators;
  ThinList<Comprehension> copied_generators = deep_copy(generators);
  // A size mismatch ends the test here, before the element access below could go out of range.
  ASSERT_EQ(copied_generators.size(), generators.size());
  EXPECT_TRUE(record_eq(copied_generators[0], generators[0]));

  // Alternative 1 is the concatenated form. The test depends on the first f-string in every_kind
  // having several parts, with a real f-string at position 1 whose second element is an
  // interpolation; changing that builder means changing these indices.
  const auto& parts = std::get<1>(of_kind(ExprKind::FString).as<ExprFString>().value.inner);
  ThinList<FStringPart> copied_parts = deep_copy(parts);
  ASSERT_EQ(copied_parts.size(), parts.size());
  for (uint32_t i = 0; i < parts.size(); ++i) {
    // The parts are compared through their debug texts, which include ranges and node indices, so
    // a lost field shows up too.
    EXPECT_EQ(debug_text(copied_parts[i]), debug_text(parts[i]));
  }
  const auto& elements = std::get<FString>(parts[1]).elements;
  ThinList<InterpolatedStringElement> copied_elements = deep_copy(elements);
  EXPECT_TRUE(record_eq(std::get<InterpolatedElement>(copied_elements[1]), std::get<InterpolatedElement>(elements[1])));

  const auto& strings = std::get<1>(of_kind(ExprKind::StringLiteral).as<ExprStringLiteral>().value.inner).strings();
  ThinList<StringLiteral> copied_strings = deep_copy(strings);
  EXPECT_TRUE(record_eq(copied_strings[0], strings[0]));
  EXPECT_TRUE(record_eq(copied_strings[1], strings[1]));
}

}  // namespace
