// Trees of any depth are released in a loop: deep chains are built and
// dropped on a thread whose stack is 1 MiB.
#include <gtest/gtest.h>

#include "tree_fixture.h"

namespace {

using namespace vesk;
using test_support::kOneMiB;
using test_support::run_with_stack;

PyExpr name_a() { return ExprName{.range = TextRange(0, 1), .id = Name("a")}; }

TEST(Release, MillionTermBinaryChain) {
  run_with_stack(kOneMiB, [] {
    // a+a+...+a: the left spine is 10^6 boxes deep.
    PyExpr chain = name_a();
    for (int i = 0; i < 1'000'000; ++i) {
      chain = ExprBinOp{.range = TextRange(0, 2 * i + 3), .left = std::move(chain), .op = BinaryOperator::Add,
                        .right = name_a()};
    }
    EXPECT_EQ(chain.range(), TextRange(0, 2'000'001));
  });
}

TEST(Release, DeepNestingThroughListsOptionalsAndStatements) {
  run_with_stack(kOneMiB, [] {
    constexpr int kDepth = 200'000;
    PyExpr nested_lists = name_a();  // [[[...a...]]]: each level one list block
    PyExpr attributes = name_a();    // a.a.a...
    PyExpr lambdas = name_a();       // lambda: lambda: ... through optional fields
    for (int i = 0; i < kDepth; ++i) {
      nested_lists = ExprList{.elts = ThinList<PyExpr>::of(std::move(nested_lists))};
      attributes = ExprAttribute{.value = std::move(attributes), .attr = Identifier{.id = Name("a")}};
      lambdas = ExprYield{.value = ExprLambda{.body = std::move(lambdas)}};
    }
    PyStmt nested_ifs = StmtPass{};  // if a: if a: ... pass
    for (int i = 0; i < kDepth; ++i) {
      nested_ifs = StmtIf{.test = name_a(), .body = ThinList<PyStmt>::of(std::move(nested_ifs))};
    }
    Pattern nested_patterns = PatternMatchAs{};
    for (int i = 0; i < kDepth; ++i) {
      nested_patterns = PatternMatchSequence{.patterns = ThinList<Pattern>::of(std::move(nested_patterns))};
    }
    EXPECT_EQ(nested_lists.kind(), ExprKind::List);
    EXPECT_EQ(nested_ifs.kind(), StmtKind::If);
  });
}

TEST(Release, ChildMovedIntoItsParentsPlace) {
  // x + (y * z) becomes y * z: the new value comes from inside the old one.
  PyExpr sum = ExprBinOp{.range = TextRange(0, 11),
                         .left = ExprName{.range = TextRange(0, 1), .id = Name("x")},
                         .op = BinaryOperator::Add,
                         .right = ExprBinOp{.range = TextRange(5, 10),
                                            .left = ExprName{.range = TextRange(5, 6), .id = Name("y")},
                                            .op = BinaryOperator::Mult,
                                            .right = ExprName{.range = TextRange(9, 10), .id = Name("z")}}};
  sum = std::move(*sum.as<ExprBinOp>().right);
  ASSERT_EQ(sum.kind(), ExprKind::BinOp);
  const auto& product = sum.as<ExprBinOp>();
  EXPECT_EQ(product.op, BinaryOperator::Mult);
  EXPECT_EQ(product.range, TextRange(5, 10));
  EXPECT_EQ(product.left->as<ExprName>().id, "y");

  // A box handing its value back frees its allocation.
  PyExpr inner = std::move(sum.as<ExprBinOp>().left).into_inner();
  EXPECT_EQ(inner.as<ExprName>().id, "y");
}

TEST(Release, WrongKindAccessStops) {
  PyExpr name = name_a();
  EXPECT_EQ(name.get_if<ExprCall>(), nullptr);
  EXPECT_EQ(test_support::stop_message([&] { (void)name.as<ExprCall>(); }), "assertion failed: is<R>()");
  OptBox<PyExpr> absent;
  EXPECT_FALSE(absent.has_value());
  EXPECT_EQ(test_support::stop_message([&] { (void)*absent; }), "assertion failed: this->ptr_ != nullptr");
}

}  // namespace
