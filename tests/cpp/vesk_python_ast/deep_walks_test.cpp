// Equality, deep copy, debug text and the comparable form of trees far deeper
// than the C stack could hold as recursion: every walk runs on a thread whose
// stack is 1 MiB.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "expr_builders.h"
#include "tree_fixture.h"
#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/deep_copy.h"
#include "vesk_python_ast/equality.h"

namespace {

using namespace vesk;
using namespace vesk::test_support::build;
using test_support::kOneMiB;
using test_support::run_with_stack;

// Counts the bytes of a debug text and keeps its first and last bytes, so a
// text of hundreds of megabytes is checked without being held.
struct TextProbe {
  size_t length = 0;
  // Holds the first 200 bytes at most; `tail` holds at least the last 200 once that many have been
  // written. An expected beginning or ending longer than that could not match.
  std::string head;
  std::string tail;
  static bool write(void* context, std::string_view text) {
    auto& probe = *static_cast<TextProbe*>(context);
    probe.length += text.size();
    // A piece may straddle the limit, so only what still fits is taken: with 190 bytes held, the
    // next piece adds at most 10.
    if (probe.head.size() < 200) probe.head.append(text.substr(0, 200 - probe.head.size()));
    probe.tail.append(text);
    // The tail may grow to 400 bytes before it is cut back to its last 200, so the bytes are not
    // shifted on every small piece.
    if (probe.tail.size() > 400) probe.tail.erase(0, probe.tail.size() - 200);
    return true;
  }
  bool ends_with(std::string_view suffix) const { return tail.ends_with(suffix); }
};

TEST(DeepWalks, MillionTermLeftNestedChain) {
  run_with_stack(kOneMiB, [] {
    // a+a+...+a, built as the parser builds it.
    constexpr int kTerms = 1'000'000;
    PyExpr chain = ExprName{.range = TextRange(0, 1), .id = Name("a")};
    for (int i = 1; i < kTerms; ++i) {
      // Names and plus signs are one byte each, so term i starts at offset 2*i. The last one, i =
      // 999999, covers 1999998..1999999, and the outermost sum covers 0..1999999, as the expected
      // texts say.
      const auto at = static_cast<TextSize>(2 * i);
      // The old chain is moved into the new node before the result is assigned back, so each round
      // adds one level without copying what is below it.
      chain = ExprBinOp{.range = TextRange(0, at + 1),
                        .left = std::move(chain),
                        .op = BinaryOperator::Add,
                        .right = ExprName{.range = TextRange(at, at + 1), .id = Name("a")}};
    }

    TextProbe probe;
    DebugWriter probe_writer(&TextProbe::write, &probe);
    ASSERT_TRUE(write_debug(chain, probe_writer));
    EXPECT_TRUE(probe.head.starts_with(
        "BinOp(ExprBinOp { node_index: NodeIndex(None), range: 0..1999999, left: BinOp(ExprBinOp { node_index: "
        "NodeIndex(None), range: 0..1999997, left: "))
        << probe.head;
    EXPECT_TRUE(probe.ends_with(
        "right: Name(ExprName { node_index: NodeIndex(None), range: 1999998..1999999, id: Name(\"a\"), ctx: Load }) })"))
        << probe.tail;

    {
      // The copy lives in its own block, so tearing down a million levels also happens on the
      // small stack, before the comparable forms are built.
      PyExpr copy = deep_copy(chain);
      EXPECT_TRUE(expr_eq(chain, copy));
      // Only the innermost name differs: equality has to reach the bottom.
      const PyExpr* innermost = &copy;
      while (const auto* sum = innermost->get_if<ExprBinOp>()) innermost = sum->left.get();
      // The index can be set through a pointer to const. It counts in expr_eq, so this one change
      // at the deepest node must make the trees unequal.
      innermost->node_index().set(NodeIndex::from_index(0));
      EXPECT_FALSE(expr_eq(chain, copy));
    }

    // Both forms come from the same chain but are built separately, so the comparison has to walk
    // them in full.
    ComparableExpr a = comparable_expr_from(chain);
    ComparableExpr b = comparable_expr_from(chain);
    EXPECT_TRUE(comparable_expr_eq(a, b));
    TextProbe form;
    DebugWriter form_writer(&TextProbe::write, &form);
    ASSERT_TRUE(comparable_expr_debug(a, form_writer));
    const std::string_view open = "BinOp(ExprBinOp { left: ";
    const std::string_view close = ", op: Add, right: Name(ExprName { id: \"a\" }) })";
    const std::string_view innermost = "Name(ExprName { id: \"a\" })";
    // The form leaves out ranges, indices and contexts, so every level has the same length: 24
    // bytes before the left operand and 47 after it. With 999999 sums and 26 bytes for the
    // innermost name that gives 70999955 bytes, and a level lost or printed twice would change the
    // total.
    EXPECT_EQ(form.length, (kTerms - 1) * (open.size() + close.size()) + innermost.size());
  });
}

// One shape of deep nesting: `wrap` puts one more level around an expression.
struct Shape {
  const char* what;
  std::function<PyExpr(PyExpr)> wrap;
};

TEST(DeepWalks, NestingThroughEveryKindOfHolder) {
  // Each shape reaches the nested expression through a different kind of field, such as a list
  // element, a keyword value, a parameter default or an optional bound. A walk that recursed
  // through just one of these would run out of stack on that shape alone. A new holder of
  // expressions needs a row here.
  const Shape shapes[] = {
      {"lists [[[a]]]", [](PyExpr e) -> PyExpr { return ExprList{.elts = exprs(std::move(e))}; }},
      {"call arguments f(f(a))", [](PyExpr e) { return call(name("f"), exprs(std::move(e))); }},
      {"keyword values f(k=f(k=a))", [](PyExpr e) { return call(name("f"), exprs(), keyword("k", std::move(e))); }},
      {"dict values {k: {k: a}}",
       [](PyExpr e) -> PyExpr {
         return ExprDict{.items = test_support::list<DictItem>(DictItem{.key = name("k"), .value = std::move(e)})};
       }},
      {"lambda defaults", [](PyExpr e) { return lambda(name("x"), parameter("x", std::move(e))); }},
      {"comprehension iterables",
       [](PyExpr e) -> PyExpr {
         return ExprListComp{.elt = name("x"),
                             .generators = test_support::list<Comprehension>(
                                 Comprehension{.target = name("x", ExprContext::Store), .iter = std::move(e)})};
       }},
      {"f-string fields f'{f'{a}'}'", [](PyExpr e) { return fstring(fstring_part(elements(field(std::move(e))))); }},
      {"attribute chain a.b.b", [](PyExpr e) -> PyExpr {
         return ExprAttribute{.value = std::move(e), .attr = Identifier{.id = Name("b")}};
       }},
      {"optional slice bounds", [](PyExpr e) -> PyExpr { return ExprSlice{.step = std::move(e)}; }},
  };
  run_with_stack(kOneMiB, [&] {
    constexpr int kDepth = 50'000;
    for (const Shape& shape : shapes) {
      PyExpr deep = name("a");
      // The wrapper takes the tree by value and gives back one level more, so after the loop the
      // name lies under 50000 levels.
      for (int i = 0; i < kDepth; ++i) deep = shape.wrap(std::move(deep));
      const std::string text = debug_text(deep);
      PyExpr copy = deep_copy(deep);
      EXPECT_TRUE(expr_eq(deep, copy)) << shape.what;
      EXPECT_EQ(debug_text(copy), text) << shape.what;
      ComparableExpr a = comparable_expr_from(deep);
      // This form is made from the copy, not from `deep`, so the checks below also compare the
      // copy with its source through the comparable form.
      ComparableExpr b = comparable_expr_from(copy);
      EXPECT_TRUE(comparable_expr_eq(a, b)) << shape.what;
      EXPECT_EQ(comparable_expr_debug_text(a), comparable_expr_debug_text(b)) << shape.what;
    }
  });
}

TEST(DeepWalks, FormatSpecificationsNestedInEachOther) {
  run_with_stack(kOneMiB, [] {
    // f'{a:{a:{a:...}}}' without an expression between the levels.
    constexpr int kDepth = 100'000;
    ThinList<InterpolatedStringElement> spec = elements(piece(">"));
    // Each round places the previous list in the format specification of a new field. The field's
    // own expression is a plain name, so the depth lies entirely in the element lists and not in
    // nested expressions.
    for (int i = 0; i < kDepth; ++i) spec = elements(field(name("a"), ConversionFlag::None, std::nullopt, std::move(spec)));
    PyExpr deep = fstring(fstring_part(std::move(spec)));
    PyExpr copy = deep_copy(deep);
    EXPECT_TRUE(expr_eq(deep, copy));
    EXPECT_EQ(debug_text(copy), debug_text(deep));
    ComparableExpr a = comparable_expr_from(deep);
    EXPECT_TRUE(comparable_expr_eq(a, comparable_expr_from(copy)));
    // The innermost literal is followed by one "]) })" for each of the 100000 levels and then by
    // the ending of the outer f-string. Checking this whole run of about 500000 bytes shows that
    // each level was closed once and in order.
    std::string closing = "Literal(\">\")";
    for (int i = 0; i < kDepth; ++i) closing += "]) })";
    EXPECT_TRUE(comparable_expr_debug_text(a).ends_with(closing + "] } })"));
  });
}

TEST(DeepWalks, NestedStatementsAndPatterns) {
  run_with_stack(kOneMiB, [] {
    constexpr int kDepth = 200'000;
    // The index goes on the innermost `pass` alone, so two results with different arguments match
    // in every enclosing `if` and differ at the bottom, 200000 levels down.
    auto nested_ifs = [](uint32_t innermost_index) {
      StmtPass pass{};
      pass.node_index.set(NodeIndex::from_index(innermost_index));
      PyStmt stmt = std::move(pass);
      for (int i = 0; i < kDepth; ++i) stmt = StmtIf{.test = name("a"), .body = test_support::list<PyStmt>(std::move(stmt))};
      return stmt;
    };
    // The two trees are built separately, so equality can't be settled by noticing that both sides
    // are the same object.
    EXPECT_TRUE(stmt_eq(nested_ifs(1), nested_ifs(1)));
    EXPECT_FALSE(stmt_eq(nested_ifs(1), nested_ifs(2)));

    // Patterns are tested the same way, with the captured name at the bottom as the single
    // difference, held under nested sequence patterns.
    auto nested_patterns = [](std::string_view capture) {
      Pattern pattern = PatternMatchAs{.name = Identifier{.id = Name(capture)}};
      for (int i = 0; i < kDepth; ++i) {
        pattern = PatternMatchSequence{.patterns = test_support::list<Pattern>(std::move(pattern))};
      }
      return pattern;
    };
    EXPECT_TRUE(pattern_eq(nested_patterns("x"), nested_patterns("x")));
    EXPECT_FALSE(pattern_eq(nested_patterns("x"), nested_patterns("y")));
  });
}

}  // namespace
