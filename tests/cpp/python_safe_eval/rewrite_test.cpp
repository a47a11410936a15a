// The rewrite as `safe_eval` prints it: every kind of node, the scopes of
// lambdas and comprehensions, and every refusal with its exact message.
#include <string>

#include <gtest/gtest.h>

#include "python_safe_eval/transform_source.h"

namespace tolvo::safe_eval {
namespace {

// Pairs an input with the one string it must give. Success and failure share a field: it holds
// either the printed rewrite or a message behind "error: ". outcome() folds the two results of
// safe_eval into that form and expect_cases() compares them row by row; tests that build their
// inputs or check just a prefix call outcome() directly.
struct Case {
  const char* input;
  const char* expected;  // the printed rewrite, or the message of the failure
};

std::string outcome(std::string_view input) {
  auto text = safe_eval(input);
  return text ? *text : "error: " + text.error();
}

void expect_cases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(outcome(c.input), c.expected) << "input: " << c.input;
}

// Names, calls, attributes, subscripts, slices and `:=` turn into calls that take context, source
// and a byte range first; operators, displays and literals stay, with their operands rewritten.
// Ranges are half-open offsets into the caller's text: in `foo(1, a=x)` the call covers (0, 11)
// and the read of `x` covers (9, 10). Absent slice parts become None, so `obj[:n]` gives None, n,
// None.
TEST(Rewrite, EachKindOfNode) {
  // Odd-looking ranges come from bytes and from the wrapper. `x)(y` is parsed between `(` plus a
  // newline and a newline plus `)`, so the call spans 0..8 there; less 2 and floored, that is (0,
  // 6), two past the end of a four-byte text. `ﬁle` begins with a three-byte ligature, hence (0,
  // 5) for a name of four letters once normalised.
  expect_cases({
      {"my_var + 1", "variable(context, source, (0, 6), 'my_var') + 1"},
      {"foo(1, a=x)",
       "call(context, source, (0, 11), variable(context, source, (0, 3), 'foo'), 1, "
       "a=variable(context, source, (9, 10), 'x'))"},
      {"obj.attr", "attribute(context, source, (0, 8), variable(context, source, (0, 3), 'obj'), 'attr')"},
      {"obj[1:10:2]",
       "subscript(context, source, (0, 11), variable(context, source, (0, 3), 'obj'), "
       "slice(context, source, (4, 10), 1, 10, 2))"},
      {"x := 5", "assign(context, source, (0, 6), 'x', 5)"},
      {"lambda x: x + y", "lambda x: x + variable(context, source, (14, 15), 'y')"},
      {"[x for x in items if x]", "[x for x in variable(context, source, (12, 17), 'items') if x]"},
      {"1", "1"},
      {"True, None, ..., 1.5, 2j, b'x'", "True, None, ..., 1.5, 2j, b'x'"},
      {"len(items)",
       "call(context, source, (0, 10), variable(context, source, (0, 3), 'len'), "
       "variable(context, source, (4, 9), 'items'))"},
      {"f(*args, **kw)",
       "call(context, source, (0, 14), variable(context, source, (0, 1), 'f'), "
       "*variable(context, source, (3, 7), 'args'), **variable(context, source, (11, 13), 'kw'))"},
      {"obj[:n]",
       "subscript(context, source, (0, 7), variable(context, source, (0, 3), 'obj'), "
       "slice(context, source, (4, 6), None, variable(context, source, (5, 6), 'n'), None))"},
      {"obj[a, 1:2]",
       "subscript(context, source, (0, 11), variable(context, source, (0, 3), 'obj'), "
       "(variable(context, source, (4, 5), 'a'), slice(context, source, (7, 10), 1, 2, None)))"},
      {"not a or b and -c",
       "not variable(context, source, (4, 5), 'a') or variable(context, source, (9, 10), 'b') and "
       "-variable(context, source, (16, 17), 'c')"},
      {"a if b else c",
       "variable(context, source, (0, 1), 'a') if variable(context, source, (5, 6), 'b') else "
       "variable(context, source, (12, 13), 'c')"},
      {"a < b <= 1",
       "variable(context, source, (0, 1), 'a') < variable(context, source, (4, 5), 'b') <= 1"},
      {"{a: 1, **b}", "{variable(context, source, (1, 2), 'a'): 1, **variable(context, source, (9, 10), 'b')}"},
      {"([a, *b], {c})", "[variable(context, source, (2, 3), 'a'), *variable(context, source, (6, 7), 'b')], "
                         "{variable(context, source, (11, 12), 'c')}"},
      // The wrapper's parentheses take part: this is the call `(x)(y)`, and
      // its range starts at the wrapper, floored to 0.
      {"x)(y", "call(context, source, (0, 6), variable(context, source, (0, 1), 'x'), "
               "variable(context, source, (3, 4), 'y'))"},
      // Evaluated on its own, a tuple with a starred element needs its
      // parentheses; other tuples do without.
      {"*a, b", "(*variable(context, source, (1, 2), 'a'), variable(context, source, (4, 5), 'b'))"},
      {"a, b", "variable(context, source, (0, 1), 'a'), variable(context, source, (3, 4), 'b')"},
      {"a +\nb", "variable(context, source, (0, 1), 'a') + variable(context, source, (4, 5), 'b')"},
      // A generator that was a call's sole argument gets parentheses of its own.
      {"f(x for x in y)", "call(context, source, (0, 15), variable(context, source, (0, 1), 'f'), "
                          "(x for x in variable(context, source, (13, 14), 'y')))"},
      // Keywords keep their place among starred arguments.
      {"f(k=1, *b)", "call(context, source, (0, 10), variable(context, source, (0, 1), 'f'), k=1, "
                     "*variable(context, source, (8, 9), 'b'))"},
      {"a.b.c(d)[e]",
       "subscript(context, source, (0, 11), call(context, source, (0, 8), attribute(context, source, (0, 5), "
       "attribute(context, source, (0, 3), variable(context, source, (0, 1), 'a'), 'b'), 'c'), "
       "variable(context, source, (6, 7), 'd')), variable(context, source, (9, 10), 'e'))"},
      // A name the parser normalises is called by its normalised form.
      {"ﬁle", "variable(context, source, (0, 5), 'file')"},
  });
}

// A name bound by an enclosing lambda or comprehension stays bare, since Python itself resolves
// it; other reads become `variable` calls. The binding ends with its scope: in `(lambda x: x) + x`
// the `x` at byte 11 stays and the one at 16 is rewritten. A `:=` target is passed to `assign` as
// a string instead.
TEST(Rewrite, NamesBoundByLambdasAndComprehensions) {
  expect_cases({
      {"lambda x, *a, k=1, **kw: x + a + k + kw + y",
       "lambda x, *a, k=1, **kw: x + a + k + kw + variable(context, source, (42, 43), 'y')"},
      {"lambda p, /, q: p + q", "lambda p, /, q: p + q"},
      // Defaults belong to the enclosing scope.
      {"lambda x=y: x", "lambda x=variable(context, source, (9, 10), 'y'): x"},
      {"lambda x: lambda: x", "lambda x: lambda: x"},
      {"(lambda x: x) + x", "(lambda x: x) + variable(context, source, (16, 17), 'x')"},
      {"lambda x: [x + y for y in z]", "lambda x: [x + y for y in variable(context, source, (26, 27), 'z')]"},
      {"[a for a, (b, c) in pairs if b]", "[a for a, (b, c) in variable(context, source, (20, 25), 'pairs') if b]"},
      {"{k: v for k, v in items}", "{k: v for k, v in variable(context, source, (18, 23), 'items')}"},
      {"{x for x in s}", "{x for x in variable(context, source, (12, 13), 's')}"},
      {"(x for x in s)", "(x for x in variable(context, source, (12, 13), 's'))"},
      // The first iterable is evaluated where the comprehension stands, so a
      // name there is read from outside even when a target has its name.
      {"[x for x in x]", "[x for x in variable(context, source, (12, 13), 'x')]"},
      {"[1 for __builtins__ in [__builtins__]]",
       "[1 for __builtins__ in [variable(context, source, (24, 36), '__builtins__')]]"},
      // Later iterables and every condition see all targets, as in Python.
      {"[x for x in a for y in x]", "[x for x in variable(context, source, (12, 13), 'a') for y in x]"},
      {"[x for x in a if y for y in b]",
       "[x for x in variable(context, source, (12, 13), 'a') if y for y in variable(context, source, (28, 29), 'b')]"},
      // A nested comprehension's first iterable sees the enclosing targets.
      {"[[y for y in x] for x in z]", "[[y for y in x] for x in variable(context, source, (25, 26), 'z')]"},
      {"[(y := x) for x in z]", "[assign(context, source, (2, 8), 'y', x) for x in variable(context, source, (19, 20), 'z')]"},
  });
}

// Messages that print a node keep the parser's own positions, which count the wrapper's two
// leading bytes: in `(yield)` the keyword stands at 1..6, yet the message says 3..8. An async
// clause refuses the comprehension whether it comes first or later, and the rebinding check covers
// `*x` as well as plain parameters.
TEST(Rewrite, RefusalsAndTheirMessages) {
  expect_cases({
      {"(yield)",
       "error: Validation Error: Unsupported expression: Yield(ExprYield { node_index: NodeIndex(None), "
       "range: 3..8, value: None })"},
      {"await x",
       "error: Validation Error: Unsupported expression: Await(ExprAwait { node_index: NodeIndex(None), "
       "range: 2..9, value: Name(ExprName { node_index: NodeIndex(None), range: 8..9, id: Name(\"x\"), "
       "ctx: Load }) })"},
      {"(yield from x)",
       "error: Validation Error: Unsupported expression: YieldFrom(ExprYieldFrom { node_index: NodeIndex(None), "
       "range: 3..15, value: Name(ExprName { node_index: NodeIndex(None), range: 14..15, id: Name(\"x\"), "
       "ctx: Load }) })"},
      {"lambda x: (x := 1)", "error: SyntaxError: assignment expression cannot rebind lambda parameter 'x'"},
      {"lambda *x: (x := 1)", "error: SyntaxError: assignment expression cannot rebind lambda parameter 'x'"},
      {"[y for x in z if (x := 1)]",
       "error: SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"},
      {"[(x := 1) for x in z]",
       "error: SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"},
      // A comprehension variable wins over a lambda parameter of that name.
      {"lambda x: [(x := 1) for x in z]",
       "error: SyntaxError: assignment expression cannot rebind comprehension iteration variable 'x'"},
      {"[x async for x in y]", "error: Validation Error: Async comprehensions are not allowed for security reasons"},
      {"[x for x in y async for z in x]",
       "error: Validation Error: Async comprehensions are not allowed for security reasons"},
      {"[x for [x] in z]",
       "error: Validation Error: Unsupported target type in comprehension: List(ExprList { node_index: "
       "NodeIndex(None), range: 9..12, elts: [Name(ExprName { node_index: NodeIndex(None), range: 10..11, "
       "id: Name(\"x\"), ctx: Store })], ctx: Store })"},
      {"[1 for a, *b in z]",
       "error: Validation Error: Unsupported target type in comprehension: Starred(ExprStarred { node_index: "
       "NodeIndex(None), range: 12..14, value: Name(ExprName { node_index: NodeIndex(None), range: 13..14, "
       "id: Name(\"b\"), ctx: Store }), ctx: Store })"},
  });
  // Attribute and subscript targets are valid Python, so these parse and it is the rewrite that
  // refuses them.
  for (const char* input : {"[1 for o.a in z]", "[1 for o[0] in z]"}) {
    EXPECT_TRUE(outcome(input).starts_with("error: Validation Error: Unsupported target type in comprehension: "))
        << input;
  }
}

// The rewritten text calls its helpers by bare name, so a parameter or target of the same name
// would shadow them inside its scope. `lambda variable: y` would print as `lambda variable:
// variable(context, source, (17, 18), 'y')` and call its own argument.
TEST(Rewrite, SandboxNamesCannotBeBound) {
  for (const char* name : {"context", "source", "variable", "call", "attribute", "subscript", "assign", "slice",
                           "format", "template", "interpolation"}) {
    const std::string n(name);
    const std::string message =
        "error: Validation Error: Cannot bind the name '" + n + "': it is reserved for the sandbox";
    // The inputs bind the name as a plain parameter, one with a default, a starred, a keyword-only
    // and a double-starred one, then as a target, a target nested in tuples and the target of a
    // second clause. The message holds no position, so it is the same for all.
    for (const std::string& input : {"lambda " + n + ": 1", "lambda a, /, " + n + "=1: 1", "lambda *" + n + ": 1",
                                     "lambda *, " + n + ": 1", "lambda **" + n + ": 1", "[1 for " + n + " in y]",
                                     "{1 for a, (b, " + n + ") in y}", "[1 for a in b for " + n + " in c]"}) {
      EXPECT_EQ(outcome(input), message) << input;
    }
    // Reading, or binding with `:=`, still goes through the sandbox.
    EXPECT_EQ(outcome(n), "variable(context, source, (0, " + std::to_string(n.size()) + "), '" + n + "')");
    // `:=` is allowed because its target reaches `assign` as a string and binds no Python name.
    // The range leaves out the parentheses: for `call` it starts at 1 and ends after 4 letters and
    // the 5 characters of ` := 1`, at 10.
    EXPECT_EQ(outcome("(" + n + " := 1)"),
              "assign(context, source, (1, " + std::to_string(n.size() + 6) + "), '" + n + "', 1)");
  }
}

// The walk goes on after an ordinary refusal and keeps one message, each new one replacing the
// last. Changing the order in which children are visited therefore changes the message a caller
// gets.
TEST(Rewrite, TheMessageRecordedLastStands) {
  const std::string yield_message = "error: Validation Error: Unsupported expression: Yield(";
  const std::string await_message = "error: Validation Error: Unsupported expression: Await(";
  EXPECT_TRUE(outcome("[await a, (yield)]").starts_with(yield_message));
  EXPECT_TRUE(outcome("[(yield), await a]").starts_with(await_message));
  // An error inside a lambda or comprehension scope survives its scope.
  EXPECT_TRUE(outcome("lambda: await x").starts_with(await_message));
  EXPECT_TRUE(outcome("(lambda: (yield)) + [await a for a in b]").starts_with(await_message));
  // The replacing message may be of another kind: here a SyntaxError from the right operand takes
  // the place of a Validation Error from the left.
  EXPECT_EQ(outcome("[await a for a in b] + (lambda x: (x := 1))"),
            "error: SyntaxError: assignment expression cannot rebind lambda parameter 'x'");
  // The conditional expression rewrites its test before its branches.
  EXPECT_TRUE(outcome("(yield) if await t else 1").starts_with(yield_message));
  // An unsupported comprehension target ends the rewrite at once.
  const std::string target = "error: Validation Error: Unsupported target type in comprehension: ";
  // On the right, the target's message replaces the one from `(yield)`; on the left, nothing
  // visited later can replace it.
  EXPECT_TRUE(outcome("(yield) + [1 for [a] in b]").starts_with(target));
  EXPECT_TRUE(outcome("[1 for [a] in b] + (yield)").starts_with(target));
  EXPECT_TRUE(outcome("[await x for [a] in (yield)]").starts_with(target));
}

TEST(Rewrite, SurrogateEscapesAreRefused) {
  // Surrogates are the code points D800 to DFFF. The inputs take both ends of that range, the
  // eight-digit form, the second part of a joined literal and a `u` prefix. In the last one the
  // first two backslashes make one escaped backslash and the third opens a real escape, so escapes
  // have to be read from the left.
  for (const char* input : {R"('\ud800')", R"("a\udfffb")", R"('\U0000DC00')", R"('ok' '\uDBFF')", R"(u'\ud800')",
                            R"(x + '\\\ud800')"}) {
    EXPECT_TRUE(outcome(input).starts_with("error: Validation Error: Unsupported surrogate escape in string literal: \\"))
        << input;
  }
  for (const char* input : {R"('\ud7ff\ue000')", R"(r'\ud800')", R"(R'\udfff')", R"('\\ud800')", R"(b'\ud800')",
                            R"('\N{LATIN SMALL LETTER A}')"}) {
    EXPECT_FALSE(outcome(input).starts_with("error:")) << input;
  }
}

// The parser sees the text behind `(` and a newline, so ranges are moved back by 2. In `a b` the
// second name lies at 4..5 there and is reported as 2..3. For `a +` the parser stops at the
// closing parenthesis, 6..7, reported as 4..5 although the text has 3 bytes.
TEST(Rewrite, ParseErrorsInTheCallersPositions) {
  expect_cases({
      {"a b", "error: Parse error: Expected `)`, found name at byte range 2..3: 'b'"},
      // The range reaches the wrapper's closing parenthesis: no quoted slice.
      {"a +", "error: Parse error: Expected an expression at byte range 4..5"},
      // Nothing to evaluate: the error points at the end of the text.
      {"", "error: Parse error: Expected an expression at byte range 0..0"},
      {"  \n ", "error: Parse error: Expected an expression at byte range 4..4"},
      {"# only a comment", "error: Parse error: Expected an expression at byte range 16..16"},
      {"é é", "error: Parse error: Expected `)`, found name at byte range 3..5: 'é'"},
  });
}

}  // namespace
}  // namespace tolvo::safe_eval
