// Structural equality: ranges and indices count, floats compare as IEEE
// doubles, and one differing field anywhere makes two trees unequal.
#include "vesk_python_ast/equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "expr_builders.h"
#include "tree_fixture.h"
#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/deep_copy.h"

namespace {

using namespace vesk;
using namespace vesk::test_support::build;
using test_support::every_kind;
using test_support::stop_message;

// Numbers every node reachable through node references, in preorder.
void number_nodes(NodeRef root, uint32_t first = 0) {
  // The stack holds the nodes found but not yet numbered. A node takes its number when it is
  // popped, so a parent always comes before its children. `first` is the number of the root, which
  // lets a caller shift the whole numbering.
  std::vector<NodeRef> stack{root};
  std::vector<NodeRef> children;
  uint32_t next = first;
  while (!stack.empty()) {
    NodeRef node = stack.back();
    stack.pop_back();
    // The index is set through a const reference, so a tree can be numbered in place without
    // rebuilding it. An earlier number is simply replaced.
    visit_node(node, [&](const auto& record) { record.node_index.set(NodeIndex::from_index(next++)); });
    // The buffer is reused for each node. Without the clear, children of nodes already handled
    // would be pushed and numbered again.
    children.clear();
    append_child_nodes(node, children);
    // Pushing in reverse puts the first child on top of the stack. For children b, c the stack
    // ends in c, b, so b and all below it are numbered before c.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

TEST(Equality, EveryKindEqualsItselfRebuiltAndItsCopy) {
  PyExpr a = every_kind();
  PyExpr b = every_kind();
  EXPECT_TRUE(expr_eq(a, a));
  EXPECT_TRUE(expr_eq(a, b));
  EXPECT_TRUE(expr_eq(a, deep_copy(a)));

  // Numbering one tree of two makes them unequal; numbering both alike
  // makes them equal again, and a copy keeps the numbers.
  number_nodes(a);
  // Here the nodes of `a` carry numbers while those of `b` are still unset; text, shape and ranges
  // are the same.
  EXPECT_FALSE(expr_eq(a, b));
  EXPECT_TRUE(expr_eq(a, deep_copy(a)));
  number_nodes(b);
  EXPECT_TRUE(expr_eq(a, b));
  // Each node of `b` now has a number one higher than its counterpart in `a` (root 1 against 0),
  // so a set index is compared by value and not just by presence.
  number_nodes(b, 1);
  EXPECT_FALSE(expr_eq(a, b));
}

TEST(Equality, SameTextAtAnotherOffsetDiffers) {
  // Both trees are built alike, but every range taken from the counter is shifted by one byte: the
  // first element has 0..1 in one and 1..2 in the other.
  EXPECT_FALSE(expr_eq(every_kind(0), every_kind(1)));
  // a[i] at offset 0 and at offset 4: equal in comparable form only.
  auto subscript = [](TextSize at) -> PyExpr {
    // With `at` = 4 the whole expression is 4..8, `a` is 4..5 and `i` is 6..7.
    return ExprSubscript{.range = TextRange::at(at, 4),
                         .value = ExprName{.range = TextRange::at(at, 1), .id = Name("a")},
                         .slice = ExprName{.range = TextRange::at(at + 2, 1), .id = Name("i")}};
  };
  PyExpr here = subscript(0);
  PyExpr there = subscript(4);
  EXPECT_FALSE(expr_eq(here, there));
  EXPECT_TRUE(comparable_expr_eq(comparable_expr_from(here), comparable_expr_from(there)));
}

TEST(Equality, OneDifferingFieldMakesTreesUnequal) {
  // The sides are builders and not finished trees, so each call yields a new tree and the equal
  // check compares two separate objects. `what` names the row when a check fails.
  struct Case {
    const char* what;
    std::function<PyExpr()> a;
    std::function<PyExpr()> b;
  };
  // A new row should differ in one respect only, or the check no longer shows which field was
  // noticed. The number rows all stand for the value one: small 1, big "1" and 1.0 are unequal
  // because the stored form counts.
  const Case cases[] = {
      {"context", [] { return name("x"); }, [] { return name("x", ExprContext::Store); }},
      {"identifier text", [] { return name("x"); }, [] { return name("y"); }},
      {"operator", [] { return binop(name("a"), BinaryOperator::Add, name("b")); },
       [] { return binop(name("a"), BinaryOperator::Sub, name("b")); }},
      {"string flags", [] { return str_parts(str_part("a")); },
       [] { return str_parts(str_part("a", StringLiteralFlags::DOUBLE_QUOTES)); }},
      {"small and big integer", [] { return integer(1); }, [] { return big_integer("1"); }},
      {"integer and float", [] { return integer(1); }, [] { return floating(1.0); }},
      {"complex part", [] { return complex(0.0, 1.0); }, [] { return complex(0.0, 2.0); }},
      {"list length", [] { return tuple(exprs(name("a")), false); }, [] { return tuple(exprs(name("a"), name("a")), false); }},
      {"optional present", [] { return PyExpr(ExprYield{}); }, [] { return PyExpr(ExprYield{.value = none()}); }},
      {"parenthesized", [] { return tuple(exprs(), true); }, [] { return tuple(exprs(), false); }},
      {"conversion", [] { return fstring(fstring_part(elements(field(name("x"))))); },
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::Repr)))); }},
      {"debug text offsets", [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, DebugText("x=", 0, 1))))); },
       [] { return fstring(fstring_part(elements(field(name("x"), ConversionFlag::None, DebugText("x=", 0, 2))))); }},
      {"concatenated part", [] { return str_parts(str_part("a"), str_part("b")); },
       [] { return str_parts(str_part("a"), str_part("c")); }},
      {"bytes", [] { return bytes(bytes_part("a")); }, [] { return bytes(bytes_part("b")); }},
      {"keyword name", [] { return call(name("f"), exprs(), keyword("a", name("v"))); },
       [] { return call(name("f"), exprs(), keyword(std::nullopt, name("v"))); }},
      {"lambda parameters", [] { return lambda(name("x")); }, [] { return lambda(name("x"), parameter("x")); }},
  };
  for (const Case& c : cases) {
    // This guards the two checks below: a comparison that returned false for everything would pass
    // them.
    EXPECT_TRUE(expr_eq(c.a(), c.a())) << c.what;
    EXPECT_FALSE(expr_eq(c.a(), c.b())) << c.what;
    // Both orders are tried because a one-sided walk could miss a difference. Going only through
    // the elements of a one-item list, for example, would find nothing wrong with a two-item list
    // that starts the same.
    EXPECT_FALSE(expr_eq(c.b(), c.a())) << c.what;
  }
}

TEST(Equality, FloatsCompareAsIeeeDoubles) {
  PyExpr nan = floating(std::numeric_limits<double>::quiet_NaN());
  // The same object is on both sides, so a shortcut that calls equal addresses equal would break
  // this. A tree holding a NaN is therefore not equal to itself.
  EXPECT_FALSE(expr_eq(nan, nan));
  // The two zeros have different bit patterns, so comparing the bytes of the doubles would fail
  // here.
  EXPECT_TRUE(expr_eq(floating(0.0), floating(-0.0)));
  EXPECT_FALSE(expr_eq(complex(std::nan(""), 1.0), complex(std::nan(""), 1.0)));
  EXPECT_TRUE(expr_eq(complex(-0.0, 1.0), complex(0.0, 1.0)));
}

TEST(Equality, DifferenceDeepInsideTheTreeIsFound) {
  PyExpr a = every_kind();
  PyExpr b = every_kind();
  // The nested format specification of the f-string: f'a{x!r:>{width}}'.
  const auto& parts = std::get<1>(test_support::first_of_kind(b, ExprKind::FString).as<ExprFString>().value.inner);
  // Part 0 is the plain literal 'pre', so part 1 is the f-string with the specification. Its
  // element 0 is the text "a" and element 1 the field for `x`. The indices follow the order in
  // which every_kind() builds them.
  const auto& interpolation = std::get<InterpolatedElement>(std::get<FString>(parts[1]).elements[1]);
  // Element 0 of the specification is the text ">", element 1 the field for `width`.
  const auto& nested = std::get<InterpolatedElement>(interpolation.format_spec->elements[1]);
  // All the steps above are references into `b`, so this changes the tree itself. The only
  // difference left is one index: 0 here, unset in `a`.
  nested.expression->node_index().set(NodeIndex::from_index(0));
  EXPECT_FALSE(expr_eq(a, b));
}

TEST(Equality, StatementsAndPatterns) {
  test_support::SourceRanges src("try:\n    pass\nexcept E as e:\n    pass\n");
  // Both variants share the source text and the ranges taken from it. Only the handler's optional
  // name is present or absent.
  auto try_statement = [&](bool with_name) -> PyStmt {
    std::optional<Identifier> name;
    if (with_name) name = src.ident("e");
    return StmtTry{.range = src.whole(),
                   .body = test_support::list<PyStmt>(src.pass(0)),
                   .handlers = test_support::list<ExceptHandler>(ExceptHandler{.range = src.span("except", 0, "pass", 1),
                                                                               .type = src.name("E"),
                                                                               .name = std::move(name),
                                                                               .body = test_support::list<PyStmt>(src.pass(1))})};
  };
  EXPECT_TRUE(stmt_eq(try_statement(true), try_statement(true)));
  EXPECT_FALSE(stmt_eq(try_statement(true), try_statement(false)));

  // The ranges fit `except: pass`, with the body at 8..12. Type and name are both left out, so
  // this checks that two absent optional fields count as equal.
  auto bare_handler = [&] {
    return ExceptHandler{.range = TextRange(0, 12), .body = test_support::list<PyStmt>(StmtPass{.range = TextRange(8, 12)})};
  };
  EXPECT_TRUE(record_eq(bare_handler(), bare_handler()));

  // Stands for `Point(<capture>, y=None)`. The capture name sits in a pattern list inside the
  // class arguments, so the comparison has to descend through both to see "x" against "z".
  auto pattern = [](std::string_view capture) -> Pattern {
    return PatternMatchClass{.cls = name("Point"),
                             .arguments = PatternArguments{
                                 .patterns = test_support::list<Pattern>(PatternMatchAs{.name = Identifier{.id = Name(capture)}}),
                                 .keywords = test_support::list<PatternKeyword>(PatternKeyword{
                                     .attr = Identifier{.id = Name("y")}, .pattern = PatternMatchSingleton{.value = Singleton::None}})}};
  };
  EXPECT_TRUE(pattern_eq(pattern("x"), pattern("x")));
  EXPECT_FALSE(pattern_eq(pattern("x"), pattern("z")));
}

TEST(Equality, UnsetIndicesAreEqualAndAZeroIndexStops) {
  EXPECT_TRUE(node_index_eq(NodeIndex(), NodeIndex()));
  // Index 0 is a real number and must not be confused with an unset index.
  EXPECT_FALSE(node_index_eq(NodeIndex(), NodeIndex::from_index(0)));
  EXPECT_TRUE(node_index_eq(NodeIndex::from_index(5), NodeIndex::from_index(5)));

  PyExpr a = name("x");
  PyExpr b = name("x");
  // All-zero bytes are neither the unset state nor index 0, since both of those compare normally
  // above. The bytes are written directly to get a state the constructors used here do not give;
  // the const_cast is needed because the accessor returns a const reference.
  std::memset(static_cast<void*>(const_cast<NodeIndex*>(&b.node_index())), 0, sizeof(NodeIndex));
  // `a` has a valid unset index, so the stop comes from `b` alone. Swapping the arguments shows
  // that the index is checked on either side.
  EXPECT_EQ(stop_message([&] { (void)expr_eq(a, b); }), "value stored was a valid `NodeIndex`");
  EXPECT_EQ(stop_message([&] { (void)expr_eq(b, a); }), "value stored was a valid `NodeIndex`");
}

}  // namespace
