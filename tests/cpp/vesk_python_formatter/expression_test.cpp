// Expressions formatted end to end, the parentheses decisions, argument
// hugging, and deep input on a small stack.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "test_support/small_stack.h"
#include "vesk_formatter/printer/printer.h"
#include "vesk_formatter/propagate_expand.h"
#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/expression/parentheses.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/statement/expression_module.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace {

using format_test::expect_formats;
using format_test::format;
using format_test::Options;
using format_test::Parsed;
using format_test::repeated;
using vesk::ParenthesesNeed;
using vesk::PyExpr;

// Each row pairs a source with its expected output. Parentheses around the whole expression are
// kept, while those around the operand of `await` go when they hold just a name. A comment inside
// parentheses keeps them and forces them onto several lines, whatever the width.
TEST(ExpressionFormat, Parentheses) {
  expect_formats({
      {"(a)", "(a)"},
      {"(yield)", "(yield)"},
      {"(yield  from  x)", "(yield from x)"},
      {"(yield  x)", "(yield x)"},
      {"await (x)", "await x"},
      {"await  f(x)", "await f(x)"},
      {"f(  # a\n    # b\n)", "f(  # a\n    # b\n)"},
      {"(  # c\na)", "(  # c\n    a\n)"},
      {"(  # c\n    a  # d\n)", "(  # c\n    a  # d\n)"},
      {"(\n    # c\n    a\n)", "(\n    # c\n    a\n)"},
      // The call's parentheses hold nothing but `(a)` and the comment, so the
      // comment is inside the argument's own parentheses.
      {"f(\n    # c\n    (a)\n)", "f(\n    (\n        # c\n        a\n    )\n)"},
      {"[\n    # c\n    (a)]", "[\n    # c\n    (a)\n]"},
      {"f(a)  # c", "f(a)  # c"},
      {"True, None, ...", "True, None, ..."},
      {"(True)", "(True)"},
  });
  // Parsed as a lone expression, a yield needs parentheses; the error covers the five bytes of the
  // word, 0..5. As a statement the same text is accepted, which the last test in the file relies
  // on.
  EXPECT_EQ(format("yield"), "error: Yield expression cannot be used here at byte range 0..5");
}

TEST(ExpressionFormat, SequencesAndCalls) {
  // The first field is the line width. `f(aaaa, bbbb)` takes 13 columns, so at 10 it breaks and
  // gains a trailing comma.
  Options narrow{10};
  // The third field makes the formatter ignore magic trailing commas: `f(a,)` then collapses to
  // `f(a)`, where by default the comma keeps one argument per line even though the call would fit.
  Options ignore{88, false, true};
  // Attribute access on a number depends on its form: decimal integers and floats get parentheses,
  // as in `(1).y`, since `1.y` would not parse, whereas `0x1.y`, `0b1.y` and `1j.real` stay bare.
  // The parentheses around a last argument must be told apart from the call's own, with or without
  // a comma or comment between them.
  expect_formats({
      {"f(a, b,)", "f(\n    a,\n    b,\n)"},
      {"f(a, b,)", "f(a, b)", ignore},
      {"f(a,)", "f(\n    a,\n)"},
      {"f(a,)", "f(a)", ignore},
      {"f(a)", "f(a)"},
      {"f(a, (b),)", "f(\n    a,\n    (b),\n)"},
      {"f(a, (b)  # c\n,)", "f(\n    a,\n    (b),  # c\n)"},
      {"f((a))", "f((a))"},
      {"f((a),)", "f(\n    (a),\n)"},
      {"f(a, b=1, *c, **d)", "f(a, b=1, *c, **d)"},
      {"f(b = 1, *c)", "f(b=1, *c)"},
      {"f(x for x in y)", "f(x for x in y)"},
      {"f((x) for x in y)", "f((x) for x in y)"},
      {"f( )", "f()"},
      {"f(aaaa, bbbb)", "f(\n    aaaa,\n    bbbb,\n)", narrow},
      {"1 .y", "(1).y"},
      {"1.5 .y", "(1.5).y"},
      {"0x1 .y", "0x1.y"},
      {"0b1 .y", "0b1.y"},
      {"0 .y", "(0).y"},
      {"1j .real", "1j.real"},
      {"a . b", "a.b"},
      {"a  [ 1 ] ( 2 ) . c", "a[1](2).c"},
      {"a.b  # c\n.d", "error: Unexpected token at the end of an expression at byte range 9..10"},
      {"(a.b  # c\n.d)", "(\n    a.b.d  # c\n)"},
      // A comment after the value's own closing parenthesis stays before the dot.
      {"((a)  # c\n.d)", "(\n    (a)  # c\n    .d\n)"},
      {"((a.b)  # c\n.d)", "(\n    (a.b)  # c\n    .d\n)"},
      // Comments and line continuations between the last argument and the
      // closing parenthesis: the magic comma and the argument's own
      // parentheses are still found.
      {"f(a, b  # c\n,)", "f(\n    a,\n    b,  # c\n)"},
      {"f(a \\\n, b \\\n,)", "f(\n    a,\n    b,\n)"},
      {"[a, b  # c\n,]", "[\n    a,\n    b,  # c\n]"},
      {"f((a) \\\n)", "f((a))"},
      {"f((a) \\\n,)", "f(\n    (a),\n)"},
      {"f((a)  # c\n)", "f(\n    (\n        a  # c\n    )\n)"},
      {"f((a),  # c\n)", "f(\n    (a),  # c\n)"},
  });
}

// At width 10 the 13 columns of `a.b().c().d()` do not fit, so inside parentheses the chain breaks
// before its dots. The default layout keeps the first call with the name, and the alternate one
// gives `.b()` its own line.
TEST(ExpressionFormat, MemberChains) {
  Options width10{10};
  Options alternate10{10, true};
  // Two calls do not make a chain that breaks: `a.b().c()` moves whole onto a line of its own.
  // Without parentheses in the source a long chain stays on one line past the width. `(a.b(x).c)`
  // is exactly 10 columns and fits.
  expect_formats({
      {"(a.b().c().d())", "(\n    a.b()\n    .c()\n    .d()\n)", width10},
      {"(a.b().c().d())", "(\n    a\n    .b()\n    .c()\n    .d()\n)", alternate10},
      {"(a.b().c())", "(\n    a.b().c()\n)", width10},
      {"a.b().c().d()", "a.b().c().d()", width10},
      {"(a.b(x).c[1].d(y))", "(\n    a.b(x)\n    .c[1]\n    .d(y)\n)", width10},
      {"(a.b(x).c)", "(a.b(x).c)", width10},
  });
}

// The colon is spaced like an operator as soon as a bound is more than simple. Names, numbers,
// `None` and signed operands stay tight, while calls, attributes and `not a` take spaces. With
// both later bounds empty, `x[f()::]` even separates the colons: `x[f() : :]`.
TEST(ExpressionFormat, Slices) {
  expect_formats({
      {"x[a:b]", "x[a:b]"},
      {"x[-1:]", "x[-1:]"},
      {"x[None:...]", "x[None:...]"},
      {"x[::2]", "x[::2]"},
      {"x[:]", "x[:]"},
      {"x[f():]", "x[f() :]"},
      {"x[1:f()]", "x[1 : f()]"},
      {"x[f()::1]", "x[f() :: 1]"},
      {"x[f()::]", "x[f() : :]"},
      {"x[f():f()]", "x[f() : f()]"},
      {"x[a.b:]", "x[a.b :]"},
      {"x[not a:b]", "x[not a : b]"},
      {"x[-a:+b:~c]", "x[-a:+b:~c]"},
      {"x[a, b]", "x[a, b]"},
      {"x[a:\n  # c\n]", "x[\n    a:\n    # c\n]"},
  });
}

// The expression a test snippet is about: the value of the first statement
// (assignment, return, expression statement), and its parent.
struct Slot {
  // Borrowed from the parsed tree, as is the parent, so a slot must not be used after its `Parsed`
  // is gone.
  const PyExpr* expr;
  vesk::NodeRef parent;
};

// Tries the statement kinds in turn and ends with an expression statement, so a snippet must begin
// with one of these. The parent is returned as well because the same expression can need
// parentheses under one parent and not under another. A bare `return` or a function without an
// annotation would yield a null expression, which the callers dereference.
Slot first_value(const Parsed& p) {
  const vesk::PyStmt& stmt = p.statement();
  if (const auto* assign = stmt.get_if<vesk::StmtAssign>()) return {assign->value.get(), vesk::NodeRef(*assign)};
  if (const auto* aug = stmt.get_if<vesk::StmtAugAssign>()) return {aug->value.get(), vesk::NodeRef(*aug)};
  if (const auto* ret = stmt.get_if<vesk::StmtReturn>()) return {ret->value.get(), vesk::NodeRef(*ret)};
  if (const auto* def = stmt.get_if<vesk::StmtFunctionDef>()) return {def->returns.get(), vesk::NodeRef(*def)};
  const auto& expr_stmt = stmt.as<vesk::StmtExpr>();
  // For a call used as a statement the slot is its first argument, with the argument list as
  // parent and not the call. The call must therefore have a positional argument, since `args[0]`
  // is not checked.
  if (const auto* call = expr_stmt.value->get_if<vesk::ExprCall>())
    return {&call->arguments.args[0], vesk::NodeRef(call->arguments)};
  return {expr_stmt.value.get(), vesk::NodeRef(stmt.as<vesk::StmtExpr>())};
}

// The answer depends on the parent and the contents alike. `(a := 1)` is Required after `return`
// but IfMultiline as an argument, and `Set[int, str]` is IfMultiline as the return type of `f()`
// but NotNeeded once `f` has a parameter or a comment in its parentheses, which gives the line
// another place to break.
TEST(ParenthesesDecisions, NeedsParentheses) {
  const struct {
    const char* source;
    ParenthesesNeed need;
  } cases[] = {
      {"x = yield y\n", ParenthesesNeed::NotNeeded},
      {"x += yield y\n", ParenthesesNeed::NotNeeded},
      {"x = yield\n", ParenthesesNeed::NotNeeded},
      {"x = yield (y)\n", ParenthesesNeed::NotNeeded},
      {"x = yield a + b\n", ParenthesesNeed::IfMultiline},
      {"print((yield))\n", ParenthesesNeed::Required},
      {"f((yield x))\n", ParenthesesNeed::Required},
      {"return (a := 1)\n", ParenthesesNeed::Required},
      {"f((a := 1))\n", ParenthesesNeed::IfMultiline},
      {"x = 'a' 'b'\n", ParenthesesNeed::IfMultiline},
      {"x = '''a\nb'''\n", ParenthesesNeed::NotNeeded},
      {"x = \"short\"\n", ParenthesesNeed::BestFit},
      {"x = f'{a}'\n", ParenthesesNeed::BestFit},
      {"x = f'{a\n}'\n", ParenthesesNeed::NotNeeded},
      {"x = '''a\nb''' % (c, d)\n", ParenthesesNeed::NotNeeded},
      {"x = '''a\nb''' % (c,  # c\n d)\n", ParenthesesNeed::NotNeeded},
      {"x = '''a\nb''' % (  # c\n    c\n)\n", ParenthesesNeed::IfMultiline},
      {"x = a + b\n", ParenthesesNeed::IfMultiline},
      {"x = not a\n", ParenthesesNeed::BestFit},
      {"x = not (  # c\n    a)\n", ParenthesesNeed::NotNeeded},
      {"x = -(  # c\n  a)\n", ParenthesesNeed::NotNeeded},
      {"x = [a]\n", ParenthesesNeed::NotNeeded},
      {"x = a.b.c\n", ParenthesesNeed::BestFit},
      {"x = a.b(c)\n", ParenthesesNeed::BestFit},
      {"x = (a).b\n", ParenthesesNeed::NotNeeded},
      {"x = a[1]\n", ParenthesesNeed::BestFit},
      {"x = await a\n", ParenthesesNeed::BestFit},
      {"x = *a, b\n", ParenthesesNeed::NotNeeded},
      {"def f() -> Set[int, str]: pass\n", ParenthesesNeed::IfMultiline},
      {"def f(a) -> Set[int, str]: pass\n", ParenthesesNeed::NotNeeded},
      {"def f(*, a) -> Set[int, str]: pass\n", ParenthesesNeed::NotNeeded},
      {"def f(\n    # c\n) -> Set[int, str]: pass\n", ParenthesesNeed::NotNeeded},
  };
  for (const auto& c : cases) {
    // A fresh parse per row, kept alive until the end of the turn because the slot points into it.
    Parsed p(c.source, vesk::Mode::Module);
    ASSERT_TRUE(p.error.empty()) << c.source << p.error;
    const Slot slot = first_value(p);
    EXPECT_EQ(vesk::parentheses_need(*slot.expr, slot.parent, p.context), c.need) << c.source;
  }
}

// `await` binds tightly, so a yield or a boolean operation below it must keep its parentheses. The
// second statement asks about the await itself in a return annotation, where it is Required,
// although `x = await a` is merely BestFit.
TEST(ParenthesesDecisions, AwaitAndAnnotationSlots) {
  Parsed p("x = await (yield)\ndef f() -> await (yield): pass\nx = await (a or b)\n", vesk::Mode::Module);
  ASSERT_TRUE(p.error.empty()) << p.error;
  const auto& await_expr = *p.statement(0).as<vesk::StmtAssign>().value;
  const auto& yield_expr = *await_expr.as<vesk::ExprAwait>().value;
  // The parent passed is the await node and not the assignment, because the operand's need is
  // judged against what directly encloses it.
  EXPECT_EQ(vesk::parentheses_need(yield_expr, vesk::expr_as_node(await_expr), p.context), ParenthesesNeed::Required);
  const auto& def = p.statement(1).as<vesk::StmtFunctionDef>();
  EXPECT_EQ(vesk::parentheses_need(*def.returns, vesk::NodeRef(def), p.context), ParenthesesNeed::Required);
  const auto& await_or = *p.statement(2).as<vesk::StmtAssign>().value;
  EXPECT_EQ(vesk::parentheses_need(*await_or.as<vesk::ExprAwait>().value, vesk::expr_as_node(await_or), p.context),
            ParenthesesNeed::Required);
}

// Without parentheses of its own, an operand with a comment before it makes the unary expression
// need some, or the line break after `not` would end the statement. In the second statement the
// operand's parentheses already contain the comment, so the answer is no.
TEST(ParenthesesDecisions, UnaryOperandWithLeadingComment) {
  Parsed p("x = (\n    not\n    # c\n    a\n)\nx = (not (\n    # c\n    a))\n", vesk::Mode::Module);
  ASSERT_TRUE(p.error.empty()) << p.error;
  const auto& bare = p.statement(0).as<vesk::StmtAssign>().value->as<vesk::ExprUnaryOp>();
  EXPECT_TRUE(vesk::unary_parentheses_need(bare, p.context));
  const auto& parenthesized = p.statement(1).as<vesk::StmtAssign>().value->as<vesk::ExprUnaryOp>();
  EXPECT_FALSE(vesk::unary_parentheses_need(parenthesized, p.context));
}

// Dropping is possible when the expression can break inside brackets at its start or end. `a +
// f(x)` ends in a call and qualifies, while `a * f(x) + b` ends in a name and does not. Two
// operators of the same lowest precedence, as in `a + b + f(x)`, rule it out even with a call at
// the end. A leading list or `(a)` qualifies, but a leading call or subscript does not.
TEST(ParenthesesDecisions, CanDropOptionalParentheses) {
  const struct {
    const char* source;
    bool can_drop;
  } cases[] = {
      {"x = a + b + f(x)\n", false}, {"x = a + f(x)\n", true},     {"x = a.b(x).c\n", true},
      {"x = a.b.c\n", false},        {"x = x[1] + y\n", false},    {"x = f(x) + y\n", false},
      {"x = [x, y] + b\n", true},    {"x = (a) + b\n", true},      {"x = a and f(x)\n", true},
      {"x = a or b or f(x)\n", false}, {"x = a if f(x) else b\n", false}, {"x = -f(x)\n", true},
      {"x = a * f(x) + b\n", false}, {"x = f()\n", true},          {"x = a ** f(x)\n", true},
  };
  for (const auto& c : cases) {
    Parsed p(c.source, vesk::Mode::Module);
    ASSERT_TRUE(p.error.empty()) << c.source << p.error;
    EXPECT_EQ(vesk::can_drop_optional_parentheses(*first_value(p).expr, p.context), c.can_drop) << c.source;
  }
}

// Parentheses that merely surround an expression are not its own: `(a)` has none, while `(a, b)`
// has the tuple's. A comment makes otherwise empty brackets filled, which is why the comments map
// is passed in.
TEST(ParenthesesDecisions, OwnBrackets) {
  const struct {
    const char* source;
    vesk::OwnBrackets kind;
  } cases[] = {
      {"x = []\n", vesk::OwnBrackets::EmptyBrackets},     {"x = [  # c\n]\n", vesk::OwnBrackets::FilledBrackets},
      {"x = f()\n", vesk::OwnBrackets::EmptyBrackets},    {"x = f(a)\n", vesk::OwnBrackets::FilledBrackets},
      {"x = (a, b)\n", vesk::OwnBrackets::FilledBrackets}, {"x = a, b\n", vesk::OwnBrackets::NoBrackets},
      {"x = ()\n", vesk::OwnBrackets::EmptyBrackets},     {"x = a[1]\n", vesk::OwnBrackets::FilledBrackets},
      {"x = (a)\n", vesk::OwnBrackets::NoBrackets},
  };
  for (const auto& c : cases) {
    Parsed p(c.source, vesk::Mode::Module);
    ASSERT_TRUE(p.error.empty()) << c.source << p.error;
    EXPECT_EQ(vesk::own_brackets_kind(*first_value(p).expr, p.context.comments.map()), c.kind) << c.source;
  }
}

// A sole argument can hug the call's parentheses. A list does so in the alternate layout alone,
// and a multi-line string also in the plain one, provided it starts on the line of the opening
// parenthesis and is not an implicit concatenation. Comments next to the argument prevent it.
TEST(Arguments, HuggableSoleArgument) {
  const Options plain;
  const Options alternate{88, true};
  // Both switches on: `f([1, 2],)` is refused under the alternate layout because of its trailing
  // comma, and allowed again when such commas are ignored.
  const Options alternate_ignore{88, true, true};
  const struct {
    const char* source;
    Options options;
    bool huggable;
  } cases[] = {
      {"f([1, 2])", plain, false},
      {"f([1, 2])", alternate, true},
      {"f(*[1, 2])", alternate, true},
      {"f([1, 2],)", alternate, false},
      {"f([1, 2],)", alternate_ignore, true},
      {"f(**{'a': 1})", alternate, true},
      {"f(**  # c\n  {'a': 1})", alternate, false},
      {"f(**k)", alternate, false},
      {"f(x)", alternate, false},
      {"f(x, [1])", alternate, false},
      {"f('''a\nb''')", plain, true},
      {"f(\n'''a\nb''')", plain, false},
      {"f('''a b''')", plain, false},
      {"f('a' 'b')", plain, false},
      {"f('''a\nb''' 'c')", plain, false},
      {"f(\n  # c\n  [1])", alternate, false},
  };
  for (const auto& c : cases) {
    Parsed p(c.source, vesk::Mode::Expression, c.options);
    ASSERT_TRUE(p.error.empty()) << c.source << p.error;
    // Each source must be a single call; `as` goes straight to that type without a test for
    // another kind.
    const auto& call = p.parsed->syntax.get_if<vesk::ModExpression>()->body->as<vesk::ExprCall>();
    EXPECT_EQ(vesk::is_huggable_sole_argument(call.arguments, p.context), c.huggable) << c.source;
  }
}

// In these rows the fluent chains have two attributes directly after a closing bracket: `.c` and
// `.d` in `a.b().c().d()`, `.b` and `.c` in `(a).b().c`. The number alone does not tell the
// layouts apart, as `a.b().c()` is plain with 2 and `a[1].b[2].c` is fluent with 2.
TEST(Arguments, MemberChainLayout) {
  const struct {
    const char* source;
    vesk::MemberChainLayout layout;
  } cases[] = {
      {"a.b().c().d()", {vesk::MemberChainLayout::Tag::FluentChain, 3}},
      {"a.b().c()", {vesk::MemberChainLayout::Tag::PlainChain, 2}},
      {"(a).b.c", {vesk::MemberChainLayout::Tag::PlainChain, 1}},
      {"(a).b().c", {vesk::MemberChainLayout::Tag::FluentChain, 2}},
      {"a[1].b[2].c", {vesk::MemberChainLayout::Tag::FluentChain, 2}},
  };
  for (const auto& c : cases) {
    Parsed p(c.source, vesk::Mode::Expression);
    ASSERT_TRUE(p.error.empty()) << c.source << p.error;
    EXPECT_EQ(vesk::member_chain_layout(*p.parsed->syntax.get_if<vesk::ModExpression>()->body, p.context), c.layout)
        << c.source;
  }
}

// Removes spaces and newlines, so that a result can be compared with its source wherever the lines
// were broken. Parentheses and commas stay and would still show up as a difference.
std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

// Member chains are as deep as they are long; they are written with loops.
TEST(ExpressionFormat, LongChainsOnASmallStack) {
  // With 512 KiB for 100000 links there are about five bytes of stack per link, so a walk that
  // recursed once per link would overflow.
  tolvo_test::run_with_stack(512 * 1024, [] {
    for (const std::string& source :
         {repeated("a", ".b", 100000), repeated("f", "()", 100000), repeated("x", "[0]", 100000)}) {
      const std::string out = format(source, {40});
      EXPECT_EQ(without_blanks(out), source) << source.substr(0, 20);
    }
    // A short chain on the same small stack, to show that the loops still produce the broken
    // layout and not just one long line.
    EXPECT_EQ(format(repeated("(a", ".b()", 3, ")"), {10}), "(\n    a.b()\n    .b()\n    .b()\n)");
  });
}

// Searches upwards for the deepest nesting that formats, one level at a time, so the limit is not
// written down here and may change. Each attempt runs on 1 MiB of stack.
TEST(ExpressionFormat, DeepestNestingOnASmallStack) {
  tolvo_test::run_with_stack(1024 * 1024, [] {
    // The deepest call nesting the parser accepts formats; one more level is
    // the parser's error.
    size_t depth = 1;
    while (format(repeated("", "f(", depth + 1, std::string(depth + 1, ')'))).find("error") == std::string::npos) ++depth;
    // Guards the search itself: if formatting failed early for some other reason, the loop would
    // stop at a small depth and the checks below would mean little.
    EXPECT_GT(depth, 150u);
    const std::string deepest = repeated("", "f(", depth, std::string(depth, ')'));
    // One level takes three columns, `f(` and `)`, so a width of 4000 holds more than 1300 levels
    // on one line and the output can equal the input.
    EXPECT_EQ(format(deepest, {4000}), deepest);
    // Confirms that the search ended at the parser's nesting error and not at some unrelated one.
    EXPECT_NE(format(repeated("", "f(", depth + 1, std::string(depth + 1, ')'))).find("Source is too deeply nested"),
              std::string::npos);
  });
}

TEST(ExpressionFormat, NestingBeyondTheLimitIsAnError) {
  tolvo_test::run_with_stack(64 * 1024 * 1024, [] {
    // Ten levels past the formatter's own limit. The expected message is a different one from the
    // parser's "Source is too deeply nested" in the test above, so this input must get through the
    // parser first.
    const size_t depth = vesk::kMaxExpressionDepth + 10;
    const std::string source = repeated("", "f(", depth, std::string(depth, ')'));
    EXPECT_EQ(format(source, {}, 20000), "error: syntax error: Expression is nested too deeply to be formatted");
  });
}

}  // namespace

namespace {

// The value of the first statement of `source` written by
// `parenthesize_in_position` with `placement`, with the statement as parent,
// at the node level `level`, printed at `width`.
std::string in_position(const char* source, vesk::ParenthesizePlacement placement, uint16_t width,
                        vesk::NestingLevel level = vesk::NestingLevel::module_level(true)) {
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a string.
  Parsed p(source, vesk::Mode::Module, {width});
  EXPECT_TRUE(p.error.empty()) << source << p.error;
  const Slot slot = first_value(p);
  vesk::PyFormatState state(p.context);
  // Set on the state before anything is written, so that the call sees the wanted level in place
  // of the one from the parsed context.
  state.context.node_level = level;
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  // Failures come back as text, so a table row shows the error where the output was expected.
  if (auto result = vesk::parenthesize_in_position(f, slot.parent, *slot.expr, placement); !result)
    return "error: " + vesk::display_text(result.error());
  // Writing may change the level while it is inside parentheses; it must be put back on return, or
  // whatever is written next would be laid out for the wrong level.
  EXPECT_EQ(state.context.node_level, level) << source;
  std::vector<vesk::FormatElement> document = buffer.take_elements();
  // The pass marks the elements in place, so it has to come after they are taken from the buffer
  // and before they are printed.
  vesk::propagate_expand(document);
  auto printed = vesk::print_document(document, source, p.context.options.printer_options(), 0);
  return printed ? printed->code : "error: " + vesk::display_text(printed.error());
}

TEST(ParenthesizeInPosition, LayoutsByDecisionAndPlacement) {
  using P = vesk::ParenthesizePlacement;
  // The widths are picked to fall on either side of the text: `aaaa + bbbb` has 11 columns, one
  // too many for 10, and `aaaa + f(bbbb)` has 14. The same source therefore appears with several
  // placements, and the output differs by placement and not by content.
  const struct {
    const char* source;
    P placement;
    uint16_t width;
    const char* printed;
  } cases[] = {
      // Source parentheses: kept by PreserveOrNeeded only.
      {"x = (a)\n", P::PreserveOrNeeded, 88, "(a)"},
      {"x = (a)\n", P::WhenBreaking, 88, "a"},
      // A leading comment always brings parentheses.
      {"x = (  # c\n    a)\n", P::WhenRequired, 88, "(  # c\n    a\n)"},
      // Required.
      {"return (a := 1)\n", P::WhenRequired, 88, "(a := 1)"},
      // IfMultiline that can drop its parentheses: the call's own brackets
      // break first, the parentheses stay away.
      {"x = aaaa + f(bbbb)\n", P::WhenBreaking, 88, "aaaa + f(bbbb)"},
      {"x = aaaa + f(bbbb)\n", P::WhenBreaking, 10, "aaaa + f(\n    bbbb\n)"},
      // WhenRequired leaves it bare, where the chain cannot break.
      {"x = aaaa + bbbb\n", P::WhenRequired, 10, "aaaa + bbbb"},
      // IfMultiline that cannot drop them: breaking parentheses.
      {"x = aaaa + bbbb\n", P::PreserveOrNeeded, 10, "(\n    aaaa\n    + bbbb\n)"},
      // BestFit: bare for PreserveOrNeeded and WhenRequired; best fit, then
      // parentheses, for WhenBreakingBestFit.
      {"x = aaaaaaaaaaaa\n", P::PreserveOrNeeded, 10, "aaaaaaaaaaaa"},
      {"x = aaaaaaaaaaaa\n", P::WhenBreakingBestFit, 88, "aaaaaaaaaaaa"},
      {"x = a.b(cccccccccccc)\n", P::WhenBreakingBestFit, 12, "a.b(\n    cccccccccccc\n)"},
      // NotNeeded: the list breaks at its own brackets.
      {"x = [aaaa, bbbb]\n", P::WhenBreaking, 10, "[\n    aaaa,\n    bbbb,\n]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_position(c.source, c.placement, c.width), c.printed)
        << c.source << " placement " << static_cast<int>(c.placement) << " width " << c.width;
  }
  // Inside parentheses only WhenBreakingNested adds parentheses, which print
  // when the content breaks.
  const vesk::NestingLevel inside = vesk::NestingLevel::inside_parentheses();
  // The 11 columns still break before the operator at width 10, but without new parentheses, since
  // the surrounding ones already permit a line break.
  EXPECT_EQ(in_position("x = aaaa + bbbb\n", P::WhenBreaking, 10, inside), "aaaa\n+ bbbb");
  EXPECT_EQ(in_position("x = aaaa + bbbb\n", P::WhenBreakingNested, 10, inside), "(\n    aaaa\n    + bbbb\n)");
  // The same placement at width 88: the content fits, so the parentheses that may be added do not
  // print.
  EXPECT_EQ(in_position("x = aaaa + bbbb\n", P::WhenBreakingNested, 88, inside), "aaaa + bbbb");
}

// A bare yield is valid as a statement, so unlike in expression mode it is parsed as a module and
// must come out without parentheses. The expected texts have no newline at the end because the
// expression alone is written, not its statement.
TEST(ExpressionFormat, YieldAsExpressionStatement) {
  for (const auto& [source, printed] : {std::pair{"yield\n", "yield"}, std::pair{"yield  from  x\n", "yield from x"},
                                        std::pair{"await  (x)\n", "await x"}}) {
    Parsed p(source, vesk::Mode::Module);
    ASSERT_TRUE(p.error.empty()) << source << p.error;
    vesk::PyFormatState state(p.context);
    vesk::PyElementBuffer buffer(state);
    vesk::PyFormatter f(buffer);
    // `AsInSource` adds no parentheses where the source has none. Those around the operand in
    // `await  (x)` belong to the operand, so they are still dropped by the rule for `await`.
    ASSERT_TRUE(vesk::maybe_parenthesize_expression(f, *p.statement().as<vesk::StmtExpr>().value,
                                                    vesk::ParenthesesMode::AsInSource));
    std::vector<vesk::FormatElement> document = buffer.take_elements();
    auto out = vesk::print_document(document, source, p.context.options.printer_options(), 0);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->code, printed);
  }
}

}  // namespace
