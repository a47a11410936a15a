// Subtree questions over parsed sources: multiline strings, comments beneath
// a node, dict item ranges.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vesk_python_ast/token_helpers.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/subtree.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/parser_state.h"

namespace {

// A parsed module `x = <expression>` with its comments map and a context.
struct Assigned {
  // The text moves into the member before the parse, and the context is then set from that member.
  // Unlike ParsedModule, this fixture leaves the context's tokens, comment_ranges and options as
  // they were constructed.
  explicit Assigned(std::string text) : source(std::move(text)) {
    vesk::ParseOptions options;
    options.target_version = vesk::kPy315;
    options.mode = vesk::Mode::Module;
    parsed = vesk::parser_parse(vesk::parser_new_at(source, 0, options));
    // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a constructor. A
    // source with a syntax error is reported here and the test goes on with the tree it got.
    EXPECT_TRUE(parsed->errors.empty()) << source;
    ranges = vesk::collect_comment_and_paren_ranges(parsed->tokens);
    context.source = source;
    context.comments = vesk::build_comments_map(vesk::NodeRef(parsed->syntax), source, ranges);
  }
  // Both get_if results are dereferenced unchecked, so the source's first statement must be a
  // plain assignment.
  const vesk::PyExpr& value() const {
    const auto& module = *parsed->syntax.get_if<vesk::ModModule>();
    return *module.body.front().get_if<vesk::StmtAssign>()->value;
  }

  // Declared first and so destroyed last, after the tree, ranges and context that are built from
  // it.
  std::string source;
  std::optional<vesk::PyParsed> parsed;
  vesk::CommentAndParenRanges ranges;
  vesk::PythonFormatContext context;
};

// What counts is a line break within a string part, not how many lines the expression covers.
// Parts on separate lines inside parentheses are not multiline, nor is a backslash continuation in
// a single-quoted string. A break inside a replacement field does count, even with single quotes.
// A value that is not a string gives false.
TEST(SubtreeQuestions, StringIsMultiline) {
  const struct {
    const char* source;
    bool multiline;
  } cases[] = {
      {"x = 'a' 'b'\n", false},
      {"x = '''a\nb'''\n", true},
      {"x = '''a b'''\n", false},
      {"x = (\n    'a'\n    'b'\n)\n", false},
      {"x = 'a\\\nb'\n", false},
      {"x = b'''a\nb'''\n", true},
      {"x = f'{a}' f'{b}'\n", false},
      {"x = f'''{a}\n'''\n", true},
      {"x = f'{a:{b}}'\n", false},
      {"x = f'''{a=\n}'''\n", true},
      {"x = f'{a  # c\n}'\n", true},
      {"x = 1\n", false},
  };
  for (const auto& c : cases) {
    Assigned a(c.source);
    EXPECT_EQ(vesk::string_is_multiline(a.value(), a.context), c.multiline) << c.source;
  }
}

TEST(SubtreeQuestions, NodeContainsComments) {
  Assigned in_parameters("x = (\n    lambda a=1,  # c\n    b=2: a\n)\n");
  const auto& lambda = *in_parameters.value().get_if<vesk::ExprLambda>();
  // The comment stands between the two parameters, so it must be found beneath the parameters
  // node.
  EXPECT_TRUE(vesk::node_contains_comments(in_parameters.context.comments.map(), vesk::NodeRef(*lambda.parameters)));

  Assigned in_body("x = (\n    lambda a=1: (\n        a  # c\n    )\n)\n");
  const auto& other = *in_body.value().get_if<vesk::ExprLambda>();
  // Here the comment is inside the parenthesised body, so the same question must answer no for the
  // parameters and yes for the body.
  EXPECT_FALSE(vesk::node_contains_comments(in_body.context.comments.map(), vesk::NodeRef(*other.parameters)));
  EXPECT_TRUE(vesk::node_contains_comments(in_body.context.comments.map(), vesk::NodeRef(*other.body)));

  Assigned none("x = [a, b]\n");
  EXPECT_FALSE(vesk::node_contains_comments(none.context.comments.map(), vesk::NodeRef(none.value())));
}

TEST(SubtreeQuestions, DictItemRange) {
  Assigned a("x = {k: v, **rest}\n");
  const auto& dict = *a.value().get_if<vesk::ExprDict>();
  EXPECT_EQ(vesk::dict_item_range(dict.items[0]).slice(a.source), "k: v");
  // An unpacked item has no key, and its range is the value alone, without the two stars.
  EXPECT_EQ(vesk::dict_item_range(dict.items[1]).slice(a.source), "rest");
}

}  // namespace
