// Expression values: fixed kind numbers, operator texts, number values and
// reading any record's range and index through the union.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_fixture.h"

namespace {

using namespace vesk;

TEST(KindNumbers, AreFixed) {
  EXPECT_EQ(static_cast<int>(PyExpr::kind_of<ExprBoolOp>), 0);
  EXPECT_EQ(static_cast<int>(PyExpr::kind_of<ExprCall>), 16);
  EXPECT_EQ(static_cast<int>(PyExpr::kind_of<ExprStringLiteral>), 19);
  EXPECT_EQ(static_cast<int>(PyExpr::kind_of<ExprName>), 28);
  EXPECT_EQ(static_cast<int>(PyExpr::kind_of<ExprIpyEscapeCommand>), 32);
  EXPECT_EQ(static_cast<int>(PyStmt::kind_of<StmtIf>), 10);
  EXPECT_EQ(static_cast<int>(PyStmt::kind_of<StmtExpr>), 20);
  EXPECT_EQ(static_cast<int>(Pattern::kind_of<PatternMatchClass>), 4);
  EXPECT_EQ(static_cast<int>(TypeParam::kind_of<TypeParamParamSpec>), 2);
  EXPECT_EQ(static_cast<int>(PyMod::kind_of<ModExpression>), 1);
  EXPECT_EQ(static_cast<int>(BinaryOperator::FloorDiv), 12);
  EXPECT_EQ(static_cast<int>(CompareOperator::NotIn), 9);
  EXPECT_EQ(static_cast<int>(IpyEscapeKind::Paren), 8);
  EXPECT_EQ(static_cast<int>(ExprContext::Invalid), 3);
}

TEST(UnaryOperator, DisplaysItsSourceText) {
  EXPECT_EQ(display_text(UnaryOperator::Invert), "~");
  EXPECT_EQ(display_text(UnaryOperator::Not), "not");
  EXPECT_EQ(display_text(UnaryOperator::UAdd), "+");
  EXPECT_EQ(display_text(UnaryOperator::USub), "-");
}

TEST(Int, SmallAndBigForms) {
  Int small = Int::small(18446744073709551615u);
  EXPECT_FALSE(small.is_big());
  EXPECT_EQ(small.to_string(), "18446744073709551615");
  Int big = Int::big("0x1_0000_0000_0000_0000");
  EXPECT_EQ(big.as_u64(), std::nullopt);
  EXPECT_EQ(big.to_string(), "0x1_0000_0000_0000_0000");
  Int copy = big;
  EXPECT_EQ(copy.big_text(), big.big_text());
  EXPECT_NE(copy.big_text().data(), big.big_text().data());  // owned, not shared
}

TEST(PyExpr, RangeAndIndexOfAnyRecord) {
  // -1 is a unary minus around the literal 1.
  PyExpr minus_one =
      ExprUnaryOp{.range = TextRange(0, 2),
                  .op = UnaryOperator::USub,
                  .operand = ExprNumberLiteral{.range = TextRange(1, 2), .value = Int::small(1)}};
  EXPECT_EQ(minus_one.range(), TextRange(0, 2));
  EXPECT_EQ(minus_one.node_index().get(), std::nullopt);
  const PyExpr& operand = *minus_one.as<ExprUnaryOp>().operand;
  EXPECT_EQ(operand.range(), TextRange(1, 2));
  EXPECT_EQ(std::get<Int>(operand.as<ExprNumberLiteral>().value).as_u64(), 1u);

  minus_one.node_index().set(NodeIndex::from_index(5));
  EXPECT_EQ(minus_one.as<ExprUnaryOp>().node_index.get(), 5u);

  // The placeholder for a missing expression.
  PyExpr missing = ExprName{.range = TextRange::empty(3), .ctx = ExprContext::Invalid};
  EXPECT_TRUE(missing.as<ExprName>().id.empty());
  EXPECT_TRUE(missing.range().is_empty());
}

TEST(PyExpr, VisitReachesTheRecordAsItsType) {
  PyExpr call = ExprCall{.range = TextRange(0, 3),
                         .func = ExprName{.range = TextRange(0, 1), .id = Name("f")},
                         .arguments = Arguments{.range = TextRange(1, 3)}};
  auto describe = [](const auto& record) -> std::string {
    using R = std::remove_cvref_t<decltype(record)>;
    if constexpr (std::is_same_v<R, ExprCall>) return "call of " + std::string(record.func->template as<ExprName>().id.view());
    return "other";
  };
  EXPECT_EQ(call.visit(describe), "call of f");
  EXPECT_EQ(call.as<ExprCall>().func->visit(describe), "other");
}

// A move hands the record over once: the source keeps its kind and range
// but owns nothing, so destroying it, moving it again or assigning it a new
// record frees nothing twice (the sanitized build checks every block).
TEST(PyExpr, MovesHandOverTheRecordOnce) {
  const std::string long_id = "a_name_longer_than_the_inline_capacity";
  auto make = [&] {
    return PyExpr(ExprCall{
        .range = TextRange(0, 9),
        .func = ExprName{.range = TextRange(0, 1), .id = Name(long_id)},
        .arguments = Arguments{.args = ThinList<PyExpr>::of(
                                   PyExpr(ExprNumberLiteral{.value = Int::big("123456789012345678901234567890")}))}});
  };
  PyExpr source = make();
  PyExpr moved = std::move(source);
  EXPECT_EQ(source.kind(), ExprKind::Call);
  EXPECT_EQ(source.range(), TextRange(0, 9));
  PyExpr from_moved_out = std::move(source);  // owns nothing either
  from_moved_out = ExprName{.id = Name("b")};
  EXPECT_EQ(from_moved_out.as<ExprName>().id, "b");
  source = make();  // a moved-out value takes a new record
  EXPECT_EQ(source.as<ExprCall>().func->as<ExprName>().id, long_id);

  // Growing a vector moves every element into new storage.
  std::vector<PyExpr> grown;
  for (int i = 0; i < 40; ++i) grown.push_back(make());
  grown.push_back(std::move(moved));
  for (const PyExpr& call : grown) {
    const ExprCall& record = call.as<ExprCall>();
    EXPECT_EQ(record.func->as<ExprName>().id, long_id);
    EXPECT_EQ(std::get<Int>(record.arguments.args[0].as<ExprNumberLiteral>().value).to_string(),
              "123456789012345678901234567890");
  }
  // A value assigned from itself stays whole.
  PyExpr& first = grown.front();
  first = std::move(first);
  EXPECT_EQ(first.as<ExprCall>().func->as<ExprName>().id, long_id);
}

}  // namespace
