// Collections, comprehensions, tuples, the small expressions (named, unary,
// starred, lambda, conditional) and parameter lists, formatted end to end.
#include <gtest/gtest.h>

#include <string>

#include "format_fixture.h"
#include "test_support/small_stack.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/other/parameters.h"

namespace {

using format_test::expect_formats;
using format_test::format;
using format_test::Options;
using format_test::Parsed;
using format_test::repeated;

const Options kIgnore{88, false, true};

TEST(CollectionFormat, BracketsTuplesAndTrailingCommas) {
  const Options width20{20};
  expect_formats({
      {"{}", "{}"},
      {"[ ]", "[]"},
      {"()", "()"},
      {"{  # c\na: 1}", "{  # c\n    a: 1\n}"},
      {"[  # c\n]", "[  # c\n]"},
      {"(1,)", "(1,)"},
      {"( 1 , )", "(1,)"},
      {"1,", "(1,)"},
      {"(a, b)", "(a, b)"},
      {"a, b", "a, b"},
      {"(a,\n b)", "(a, b)"},
      {"[a, b,]", "[\n    a,\n    b,\n]"},
      {"[a, b,]", "[a, b]", kIgnore},
      {"[a,]", "[\n    a,\n]"},
      {"[a,]", "[a]", kIgnore},
      {"{a, b,}", "{\n    a,\n    b,\n}"},
      {"(a, b,)", "(\n    a,\n    b,\n)"},
      {"aaaaaaaa, bbbbbbbb, cccccccc", "(\n    aaaaaaaa,\n    bbbbbbbb,\n    cccccccc,\n)", width20},
      {"[aaaaaaaa, [bbbbbbbb, cccccccc]]", "[\n    aaaaaaaa,\n    [bbbbbbbb, cccccccc],\n]", {26}},
      // Subscripts keep their tuples as written.
      {"x[a, b]", "x[a, b]"},
      {"x[*a]", "x[*a]"},
      {"x[*a,]", "x[*a,]"},
      {"x[a,]", "x[a,]"},
      {"x[(a, b)]", "x[(a, b)]"},
      // A generator as the only argument shares the call's parentheses.
      {"f((x for x in y))", "f((x for x in y))"},
      {"f(x for x in y)", "f(x for x in y)"},
      {"(x for x in y)", "(x for x in y)"},
      {"f(aaaa for aaaa in bbbb)", "f(\n    aaaa\n    for aaaa in bbbb\n)", {16}},
  });
}

TEST(CollectionFormat, HuggingAgainstCallParentheses) {
  expect_formats({
      {"f([1, 2, 3])", "f([\n    1,\n    2,\n    3,\n])", {10, true}},
      {"f([1, 2, 3])", "f(\n    [\n        1,\n        2,\n        3,\n    ]\n)", {10}},
      {"f({a: b})", "f({\n    a: b\n})", {8, true}},
  });
}

TEST(ComprehensionFormat, ClausesAndTheirComments) {
  const Options width10{10};
  expect_formats({
      {"[x  async  for x in y]", "[x async for x in y]"},
      {"[xxxxx for xxxxx in yyyyy]", "[\n    xxxxx\n    for xxxxx in yyyyy\n]", {20}},
      {"{x for x in y}", "{x for x in y}"},
      {"[x for x in y for z in x]", "[\n    x\n    for x in y\n    for z in x\n]", width10},
      {"[x for x in y if a if b]", "[x for x in y if a if b]"},
      {"[x for x in y if a if b]", "[\n    x\n    for x in y\n    if a\n    if b\n]", width10},
      // Own-line comments before an `if` stay before it, end-of-line ones
      // after an `if` follow it.
      {"[x for x in y if a\n# own\nif  # eol\nb]", "[\n    x\n    for x in y\n    if a\n    # own\n    if b  # eol\n]"},
      // An own-line comment between the target and `in` moves `in` down.
      {"[x for x\n# c\nin y]", "[\n    x\n    for x\n    # c\n    in y\n]"},
      {"[x for  # c\nx in y]", "[\n    x\n    for x in y  # c\n]"},
      {"[x for (x) in (y)]", "[x for (x) in (y)]"},
      // Tuple targets are bare and do not break between their elements.
      {"[aaaa for aaaa, bbbb in cccc]", "[\n    aaaa\n    for aaaa, bbbb in cccc\n]", width10},
      {"[a for (a, b) in c]", "[a for (a, b) in c]"},
      // A comment before an element of a bare target keeps its own line.
      {"[a for a,\n# c\nb in c]", "[\n    a\n    for a,\n    # c\n    b in c\n]"},
      {"{k: v for k, v in x}", "{k: v for k, v in x}"},
      {"{**m for m in x}", "{**m for m in x}"},
      {"{k:  # c\nv for k in x}", "{\n    k:  # c\n    v\n    for k in x\n}"},
  });
}

TEST(DictFormat, ItemsAndComments) {
  expect_formats({
      {"{a: b, **c}", "{a: b, **c}"},
      {"{a:b}", "{a: b}"},
      {"{a:  # c\nb}", "{\n    a:  # c\n    b\n}"},
      {"{a: b,\n# c\n**d}", "{\n    a: b,\n    # c\n    **d,\n}"},
      {"{\n    # c\n}", "{\n    # c\n}"},
      {"{aaaa: bbbb, cccc: dddd}", "{\n    aaaa: bbbb,\n    cccc: dddd,\n}", {20}},
  });
}

TEST(SmallExpressionFormat, NamedUnaryAndStarred) {
  expect_formats({
      {"(x := 1)", "(x := 1)"},
      {"f(a:=1)", "f(a := 1)"},
      {"not  x", "not x"},
      {"- x", "-x"},
      {"+ x", "+x"},
      {"~x", "~x"},
      {"not not x", "not not x"},
      {"-(x**2)", "-(x**2)"},
      {"-x**2", "-(x**2)"},
      {"(not\n# c\nx)", "(\n    not\n    # c\n    x\n)"},
      {"f(*  args)", "f(*args)"},
      {"[*a, *b]", "[*a, *b]"},
  });
}

TEST(SmallExpressionFormat, ConditionalChains) {
  expect_formats({
      {"a if b else c", "a if b else c"},
      {"a if b else c if d else e", "a if b else c if d else e"},
      // The chain breaks as one group; a parenthesized branch has its own.
      {"(aaaa if bbbb else cccc if dddd else eeee)",
       "(\n    aaaa\n    if bbbb\n    else cccc\n    if dddd\n    else eeee\n)",
       {20}},
      {"(aaaa if bbbb else (cccc if dddd else eeee))",
       "(\n    aaaa\n    if bbbb\n    else (\n        cccc\n        if dddd\n        else eeee\n    )\n)",
       {20}},
      {"a if b else (c if d else e)", "a if b else (c if d else e)"},
      {"(a if b\n# c\nelse d)", "(\n    a\n    if b\n    # c\n    else d\n)"},
  });
}

TEST(LambdaFormat, ParametersAndBodies) {
  expect_formats({
      {"lambda  :  0", "lambda: 0"},
      {"lambda x,y : x", "lambda x, y: x"},
      {"lambda a, b,: 0", "lambda a, b,: 0"},
      {"lambda a, b: 0", "lambda a, b: 0"},
      {"lambda *a, b=1, **c: 0", "lambda *a, b=1, **c: 0"},
      {"lambda a, /, *, b: 0", "lambda a, /, *, b: 0"},
      {"lambda: lambda: 0", "lambda: lambda: 0"},
      // Parameters longer than the line stay on it without a comment ...
      {"(lambda aaaaaaaaaa, bbbbbbbbbb, cccccccccc: 0)",
       "(\n    lambda aaaaaaaaaa, bbbbbbbbbb, cccccccccc: (\n        0\n    )\n)",
       {20}},
      // ... and break where a comment stands inside them.
      {"(lambda aaaa,  # c\nbbbb: 0)", "(\n    lambda aaaa,  # c\n    bbbb: 0\n)"},
      {"f(lambda: (  # c\ny))", "f(\n    lambda: (  # c\n        y\n    )\n)"},
      // A call body: the first fitting of flat, arguments broken, new parentheses.
      {"f(lambda: g(aaaaaaaa, bbbbbbbb))", "f(lambda: g(aaaaaaaa, bbbbbbbb))", {40}},
      {"f(lambda: g(aaaaaaaa, bbbbbbbb))", "f(\n    lambda: g(\n        aaaaaaaa,\n        bbbbbbbb,\n    )\n)", {24}},
      {"f(lambda: gggggggggggggggggggggg.hhhhhhhhhhhh(a))",
       "f(\n    lambda: (\n        gggggggggggggggggggggg.hhhhhhhhhhhh(\n            a\n        )\n    )\n)",
       {30}},
  });
}

// The parameters of the first statement, a function definition, written
// with `format_parameters` in a group followed by `tail`.
std::string parameters_text(const char* source, Options options = {}, const char* tail = "") {
  Parsed p(source, vesk::Mode::Module, options);
  if (!p.error.empty()) return "error: " + p.error;
  const auto& def = p.statement().as<vesk::StmtFunctionDef>();
  vesk::PyFormatState state(p.context);
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  state.context.node_level = vesk::NestingLevel::expression();
  f.write_element(vesk::FormatElement::start_group(vesk::GroupId::None, vesk::GroupMode::Flat));
  if (auto result = vesk::format_parameters(f, *def.parameters, vesk::ParameterListStyle::WithParentheses); !result)
    return "error: " + vesk::display_text(result.error());
  EXPECT_EQ(state.context.node_level, vesk::NestingLevel::expression()) << source;
  f.write_element(vesk::FormatElement::static_text(tail));
  f.write_element(vesk::FormatElement::end(vesk::TagKind::Group));
  // The body's comments are not the parameters' business.
  for (const vesk::PlacedComment& placed :
       vesk::placed_comments(vesk::NodeRef(*def.parameters), state.context.comments.map()))
    placed.comment->mark_formatted();
  return format_test::print_written(p, state, buffer);
}

TEST(ParameterListFormat, SeparatorsDefaultsAndCommas) {
  const struct {
    const char* source;
    Options options;
    const char* printed;
  } cases[] = {
      {"def f(a, b, /, c, *, d, **e): pass\n", {}, "(a, b, /, c, *, d, **e)"},
      {"def f(a, b, /, c, *, d, **e): pass\n", {12}, "(\n    a,\n    b,\n    /,\n    c,\n    *,\n    d,\n    **e,\n)"},
      {"def f(): pass\n", {}, "()"},
      {"def f(\n    # c\n): pass\n", {}, "(\n    # c\n)"},
      {"def f(a,): pass\n", {}, "(\n    a,\n)"},
      {"def f(a,): pass\n", kIgnore, "(a)"},
      {"def f(a, /,): pass\n", {}, "(\n    a,\n    /,\n)"},
      {"def f(x = 1, y:int=2, *z: str, **w: int): pass\n", {}, "(x=1, y: int = 2, *z: str, **w: int)"},
      // A comment right after "=" moves the default to the next line.
      {"def f(x=  # c\n    1): pass\n", {}, "(\n    x=  # c\n    1,\n)"},
      {"def f(x: int =  # c\n    1): pass\n", {}, "(\n    x: int =  # c\n    1,\n)"},
      // Comments around the separators stay where they are.
      {"def f(a,\n    # above\n    /, b, *,  # after\n    c): pass\n", {},
       "(\n    a,\n    # above\n    /,\n    b,\n    *,  # after\n    c,\n)"},
      // The comment after "(" stays right after it.
      {"def f(  # c\n    a, b): pass\n", {}, "(  # c\n    a, b\n)"},
  };
  for (const auto& c : cases) EXPECT_EQ(parameters_text(c.source, c.options), c.printed) << c.source;
}

TEST(ParameterListFormat, OnlyListsOfSeveralEntriesHaveTheirOwnGroup) {
  // The enclosing group breaks (the tail is too long for the line); the
  // parameters fit on their indented line.
  const std::string tail = " -> " + std::string(90, 'X') + ":";
  const struct {
    const char* source;
    const char* printed;
  } cases[] = {
      {"def f(a): pass\n", "(\n    a,\n)"},
      {"def f(*args): pass\n", "(\n    *args,\n)"},
      {"def f(**kwargs): pass\n", "(\n    **kwargs,\n)"},
      {"def f(a, b): pass\n", "(\n    a, b\n)"},
      {"def f(a, /): pass\n", "(\n    a, /\n)"},
      {"def f(*, a): pass\n", "(\n    *, a\n)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parameters_text(c.source, {}, tail.c_str()), c.printed + tail) << c.source;
}

// The value of the first statement, a tuple, written with
// `format_tuple_with_comments` and `parentheses` at statement level.
std::string tuple_text(const char* source, vesk::TupleParentheses parentheses, uint16_t width) {
  Parsed p(source, vesk::Mode::Module, {width});
  if (!p.error.empty()) return "error: " + p.error;
  const auto& tuple = p.statement().as<vesk::StmtExpr>().value->as<vesk::ExprTuple>();
  vesk::PyFormatState state(p.context);
  vesk::PyElementBuffer buffer(state);
  vesk::PyFormatter f(buffer);
  state.context.node_level = vesk::NestingLevel::expression();
  if (auto result = vesk::format_tuple_with_comments(f, parentheses, tuple); !result)
    return "error: " + vesk::display_text(result.error());
  return format_test::print_written(p, state, buffer);
}

TEST(CollectionFormat, TupleParenthesesOptions) {
  using T = vesk::TupleParentheses;
  const struct {
    const char* source;
    T parentheses;
    uint16_t width;
    const char* printed;
  } cases[] = {
      {"a,\n", T::AddWhenBreaking, 88, "(a,)"},
      {"a,\n", T::KeepAsWritten, 88, "a,"},
      {"a,\n", T::Bare, 88, "(a,)"},
      {"(a, b)\n", T::AddWhenBreaking, 88, "(a, b)"},
      {"(a, b)\n", T::DropSourceParentheses, 88, "a, b"},
      {"(aaaa, bbbb)\n", T::DropSourceParentheses, 8, "(\n    aaaa,\n    bbbb,\n)"},
      {"(  # c\n    a, b)\n", T::DropSourceParentheses, 88, "(  # c\n    a,\n    b,\n)"},
      {"aaaa, bbbb\n", T::OmissiblePair, 88, "aaaa, bbbb"},
      {"aaaa, bbbb\n", T::OmissiblePair, 8, "(\n    aaaa,\n    bbbb,\n)"},
      {"aaaa, bbbb, cccc\n", T::Bare, 10, "aaaa, bbbb, cccc"},
      {"aaaa, bbbb, cccc\n", T::AddWhenBreaking, 10, "(\n    aaaa,\n    bbbb,\n    cccc,\n)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tuple_text(c.source, c.parentheses, c.width), c.printed)
        << c.source << " option " << static_cast<int>(c.parentheses) << " width " << c.width;
}

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

TEST(CollectionFormat, LongListFormats) {
  const std::string source = repeated("[", "1, ", 100000, "2]");
  const std::string out = format(source);
  ASSERT_EQ(out.rfind("error", 0), std::string::npos) << out.substr(0, 100);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 100002);
  EXPECT_EQ(without_blanks(out), without_blanks(repeated("[", "1,", 100000, "2,]")));
}

// The parser bounds `else` chains and nested lambdas; the deepest it accepts
// formats on a small stack, or ends with the nesting error.
TEST(SmallExpressionFormat, DeepestChainsOnASmallStack) {
  tolvo_test::run_with_stack(1024 * 1024, [] {
    for (const auto& [head, unit, tail] : {std::tuple{"a", " if b else a", ""}, std::tuple{"", "lambda: ", "0"}}) {
      size_t depth = 1;
      while (Parsed(repeated(head, unit, depth + 1, tail), vesk::Mode::Expression).error.empty()) ++depth;
      EXPECT_GT(depth, 100u) << unit;
      const std::string deepest = repeated(head, unit, depth, tail);
      const std::string out = format(deepest, {4000});
      if (out.rfind("error", 0) == 0) {
        EXPECT_EQ(out, "error: syntax error: Expression is nested too deeply to be formatted");
      } else {
        EXPECT_EQ(out, deepest);
      }
    }
  });
}

}  // namespace
