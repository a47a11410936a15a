// Limits and recovery of the parser: the nesting budget and the bracket
// limit, long left-nested chains on a small stack, re-lexing after an
// unclosed bracket, and allocation per node rather than per token.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "parse_helpers.h"
#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_ast/deep_copy.h"
#include "vesk_python_ast/equality.h"
#include "test_support/allocation_counter.h"
#include "test_support/small_stack.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using Tag = PyParseErrorType::Tag;
using tolvo_test::run_with_stack;

std::string repeat(std::string_view text, size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

// The parse of `source` reports "Source is too deeply nested" once, at
// `offset`, and after it only errors at the end of the input.
void expect_too_deeply_nested_at(const std::string& source, TextSize offset) {
  SCOPED_TRACE(source.substr(0, 40));
  const PyParsed parsed = parser_parse(parser_new_at(source, 0, kDefaultExpressionOptions));
  size_t nested = 0;
  bool seen = false;
  for (const PyParseError& error : parsed.errors) {
    if (error.error.tag() == Tag::TooDeeplyNested) {
      ++nested;
      seen = true;
      EXPECT_EQ(error.range.start(), offset);
    } else if (seen) {
      EXPECT_EQ(error.range.start(), source.size()) << to_string(error);
    }
  }
  EXPECT_EQ(nested, 1u) << testing::describe_errors(parsed.errors);
}

TEST(ParserLimits, NestingBeyondTheBudgetIsReportedOnce) {
  // Each `(` or `-` takes one of the 202 units; the 203rd finds none left.
  expect_too_deeply_nested_at(repeat("(", 250), 202);
  expect_too_deeply_nested_at(repeat("-", 250) + "a", 202);
  expect_too_deeply_nested_at(repeat("not ", 250) + "a", 202 * 4);
  // Calls nest brackets without using the budget: the 201st open bracket
  // is over the limit.
  expect_too_deeply_nested_at(repeat("f(", 250), 401);
  expect_too_deeply_nested_at(repeat("a[", 250), 401);
  // Nesting within the limits parses cleanly.
  const std::string deep = repeat("(", 200) + "a" + repeat(")", 200);
  EXPECT_TRUE(parse_python_expression(deep).has_value());
}

TEST(ParserLimits, DeepNestingStaysWithinASmallStack) {
  run_with_stack(1 << 20, [] {
    for (const std::string& source :
         {repeat("(", 300), repeat("[", 300), repeat("{", 300), repeat("-", 300) + "a", repeat("f(", 300),
          repeat("a ** ", 300) + "a", repeat("lambda: ", 300) + "a", repeat("a if b else ", 300) + "a",
          // Defaults of nested lambdas nest without brackets.
          repeat("lambda a=", 300) + "0" + repeat(": 0", 300),
          // F-strings in replacement fields, and format specs in format
          // specs.
          repeat("f'{", 300), "f'{x" + repeat(":{x", 300)}) {
      const PyParsed parsed = parser_parse(parser_new_at(source, 0, kDefaultExpressionOptions));
      bool nested = false;
      for (const PyParseError& error : parsed.errors) nested |= error.error.tag() == Tag::TooDeeplyNested;
      EXPECT_TRUE(nested) << source.substr(0, 20);
    }
  });
}

TEST(ParserLimits, LongLeftNestedChainsParseAndReleaseOnASmallStack) {
  run_with_stack(1 << 20, [] {
    const std::string sources[] = {
        "a" + repeat("+a", 512 * 1024),  // 1 MB
        "a" + repeat(".a", 100000),
        "f" + repeat("()", 100000),
        "a" + repeat("[0]", 100000),
        "a" + repeat(" or a", 100000),
        "a" + repeat(" < a", 100000),
        repeat("a, ", 100000),
    };
    for (const std::string& source : sources) {
      auto parsed = parse_python_expression(source);
      ASSERT_TRUE(parsed.has_value()) << source.substr(0, 20) << ": " << to_string(parsed.error());
      const PyExpr& tree = *parsed->syntax.body;
      EXPECT_EQ(tree.range(), TextRange(0, source.find_last_not_of(' ') + 1));
      // The walks that later passes run over a parsed tree cope with it
      // (checked on the postfix chains; the tree walks have their own tests
      // of long operator chains).
      if (source[1] != '.' && source[1] != '(') continue;
      const PyExpr copy = deep_copy(tree);
      EXPECT_TRUE(expr_eq(copy, tree));
      EXPECT_TRUE(comparable_expr_eq(comparable_expr_from(copy), comparable_expr_from(tree)));
      EXPECT_GT(debug_text(tree).size(), source.size());
    }
  });
}

// `depth` nested compound statements, each opened by `header` (indented by
// one space per level), with `pass` innermost.
std::string nested_blocks(std::string_view header, size_t depth) {
  std::string out;
  for (size_t i = 0; i < depth; ++i) out += std::string(i, ' ') + std::string(header) + "\n";
  return out + std::string(depth, ' ') + "pass\n";
}

size_t too_deeply_nested_count(const PyParsed& parsed) {
  size_t count = 0;
  for (const PyParseError& error : parsed.errors) count += error.error.tag() == Tag::TooDeeplyNested;
  return count;
}

PyParsed parse_module_source(std::string_view source) {
  ParseOptions options = kDefaultExpressionOptions;
  options.mode = Mode::Module;
  return parser_parse(parser_new_at(source, 0, options));
}

TEST(ParserLimits, NestedBlocksSpendTheBudgetOnASmallStack) {
  run_with_stack(1 << 20, [] {
    // Every indented block takes one unit of the budget of 202.
    for (std::string_view header : {"if x:", "while x:", "for x in y:", "with x:", "def f():", "class C:", "try:"}) {
      SCOPED_TRACE(std::string(header));
      const PyParsed within = parse_module_source(nested_blocks(header, 150));
      EXPECT_EQ(too_deeply_nested_count(within), 0u) << testing::describe_errors(within.errors);
      const std::string deep = nested_blocks(header, 400);
      const PyParsed beyond = parse_module_source(deep);
      EXPECT_EQ(too_deeply_nested_count(beyond), 1u);
      // The innermost blocks stop the parse there and consume the rest.
      EXPECT_GT(beyond.errors.front().range.start(), nested_blocks(header, 150).size());
    }
    std::string cases;
    for (size_t i = 0; i < 300; ++i)
      cases += std::string(2 * i, ' ') + "match x:\n" + std::string(2 * i + 1, ' ') + "case 1:\n";
    EXPECT_EQ(too_deeply_nested_count(parse_module_source(cases + std::string(600, ' ') + "pass\n")), 1u);
  });
}

TEST(ParserLimits, StatementFormsThatNestWithoutIndentationStayWithinASmallStack) {
  run_with_stack(1 << 20, [] {
    const std::string patterns[] = {repeat("[", 5000), repeat("(", 5000), repeat("{0: ", 5000), repeat("C(", 5000),
                                    // Complex-literal tails nest to the right.
                                    "1" + repeat(" + 1", 5000), repeat("- ", 5000) + "1"};
    std::vector<std::string> sources = {repeat("async ", 5000) + "x\n", "@" + repeat("(", 5000) + "\n",
                                        "with " + repeat("(", 5000) + "\n", "def f[T: " + repeat("(", 5000) + "\n",
                                        "del " + repeat("[", 5000) + "\n", "x = " + repeat("[", 5000) + "\n"};
    for (const std::string& pattern : patterns) sources.push_back("match x:\n case " + pattern + ": pass\n");
    for (const std::string& source : sources) {
      const PyParsed parsed = parse_module_source(source);
      // `async` after `async` reports the limit without consuming the rest,
      // so a long run of them reports it once per 202.
      const size_t expected = source.starts_with("async") ? 5000 / 202 : 1;
      EXPECT_EQ(too_deeply_nested_count(parsed), expected)
          << source.substr(0, 30) << ": " << testing::describe_errors(parsed.errors).substr(0, 300);
    }
  });
}

TEST(ParserLimits, LongStatementListsAndChainsAreLoops) {
  run_with_stack(256 << 10, [] {
    const std::string sources[] = {
        "if x: pass\n" + repeat("elif x: pass\n", 50000) + "else: pass\n",
        "try: pass\n" + repeat("except E: pass\n", 50000),
        "match x:\n" + repeat(" case 1: pass\n", 50000),
        "x" + repeat(" = x", 50000) + "\n",
        "match x:\n case 1" + repeat(" | 1", 50000) + ": pass\n",
        "match x:\n case a" + repeat(".a", 50000) + ": pass\n",
        repeat("@d\n", 50000) + "def f(): pass\n",
        "import " + repeat("a.", 50000) + "a\n",
        "global a" + repeat(", a", 50000) + "\n",
        repeat("pass\n", 50000),
        "if x: " + repeat("pass; ", 50000) + "\n",
    };
    for (const std::string& source : sources) {
      const PyParsed parsed = parse_module_source(source);
      EXPECT_TRUE(parsed.errors.empty()) << source.substr(0, 30) << ": " << testing::describe_errors(parsed.errors).substr(0, 300);
    }
  });
}

TEST(ParserLimits, UnclosedCallEndsAtTheLineBeforeTheNextStatement) {
  ParseOptions options = kDefaultExpressionOptions;
  options.mode = Mode::Module;
  const std::string source = "f(a\ndef g(): pass\n";
  const PyParsed parsed = parser_parse(parser_new_at(source, 0, options));
  ASSERT_FALSE(parsed.errors.empty());
  EXPECT_EQ(to_string(parsed.errors[0]), "Expected `)`, found newline at byte range 3..4");
  // The line break became a logical newline in the token list.
  ASSERT_GE(parsed.tokens.size(), 4u);
  EXPECT_EQ(debug_text(parsed.tokens[3]), "Newline 3..4");
  const ModModule& module = parsed.syntax.as<ModModule>();
  ASSERT_GE(module.body.size(), 2u);
  EXPECT_EQ(module.body[0].range(), TextRange(0, 3));
  EXPECT_EQ(module.body[1].range().start(), 4u);
}

TEST(ParserLimits, AllocationsFollowNodesNotTokens) {
  const size_t terms = 2000;
  const std::string source = "a" + repeat(" + b", terms - 1);
  long allocations = 0;
  allocations = tolvo_test::allocations_during([&] {
    auto parsed = parse_python_expression(source);
    EXPECT_TRUE(parsed.has_value());
  });
  // Two boxed operands per `+`; the token list, the scratch stack and the
  // root take a few more.
  EXPECT_LE(allocations, static_cast<long>(2 * (terms - 1) + 40));
  // A list of names is one list allocation beyond the fixed costs.
  const long list_allocations =
      tolvo_test::allocations_during([&] { EXPECT_TRUE(parse_python_expression("[" + repeat("a, ", 1000) + "]").has_value()); });
  EXPECT_LE(list_allocations, 40);
}

}  // namespace
}  // namespace vesk
