// Expression-language handlers: the choice by language code and the fixed
// refusals of the languages the parser cannot read yet.
#include "tolvo_template_parser/expression_language.h"

#include <gtest/gtest.h>

#include "tolvo_template_parser/lang/python_language.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

using namespace tolvo::template_parser;
using Code = ExpressionLanguageCode;

/// A small tree of code nodes, to be consumed by a refusal.
std::vector<CodeNode> some_nodes() {
  // `emplace_back` deduces its argument types, and a bare `{}` has none to deduce, so the empty
  // child lists are written out with their type.
  std::vector<CodeNode> args;
  args.emplace_back(CodeNode::Kind::Str, "div", 0, std::vector<CodeNode>{});
  args.emplace_back(CodeNode::Kind::List, "", 0, std::vector<CodeNode>{});
  std::vector<CodeNode> nodes;
  // `args` is moved into the call node and must not be read afterwards. The result is a call with
  // two children followed by a plain integer node, so a refusal meets both nested and flat input.
  nodes.emplace_back(CodeNode::Kind::Call, "Element", 0, std::move(args));
  nodes.emplace_back(CodeNode::Kind::Int, "", 7, std::vector<CodeNode>{});
  return nodes;
}

// Each row gives a language code and the exact reason for each of the three operations. The parser
// puts these reasons into its own error messages, so a change of wording here also reaches users
// of the template parser.
TEST(ExpressionLanguage, RefusingLanguagesRefuseEveryOperation) {
  const struct {
    Code code;
    const char* parse;
    const char* loop;
    const char* generate;
  } cases[] = {
      {Code::Php, "PHP expression parsing is not yet implemented",
       "PHP foreach loop variable extraction is not yet implemented", "PHP code generation is not yet implemented"},
      {Code::Js, "JavaScript/TypeScript expression parsing is not yet implemented",
       "JavaScript for-loop variable extraction is not yet implemented",
       "JavaScript code generation is not yet implemented"},
      {Code::Go,
       "Go expression parsing is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go code.",
       "Go for-loop variable extraction is not yet implemented. Expressions use Expr or CEL-Go syntax, not raw Go "
       "code.",
       "Go code generation is not yet implemented"},
      {Code::Rust,
       "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr syntax, "
       "not raw Rust code.",
       "Rust for-loop variable extraction is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr "
       "syntax, not raw Rust code.",
       "Rust code generation is not yet implemented"},
      // Codes past the five languages give the handler of "rust".
      {Code::NotGiven,
       "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr syntax, "
       "not raw Rust code.",
       "Rust for-loop variable extraction is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr "
       "syntax, not raw Rust code.",
       "Rust code generation is not yet implemented"},
      {static_cast<Code>(200),
       "Rust expression parsing is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr syntax, "
       "not raw Rust code.",
       "Rust for-loop variable extraction is not yet implemented. Expressions use CEL-Rust, fasteval, or evalexpr "
       "syntax, not raw Rust code.",
       "Rust code generation is not yet implemented"},
  };
  for (const auto& c : cases) {
    auto handler = make_expression_language(c.code);
    // The texts are an empty one, a plain expression and a well-formed loop. All get the same
    // answer, so the refusal does not depend on the input.
    for (std::string_view text : {"", "x + 1", "item in items"}) {
      EXPECT_EQ(handler->parse_expression(text).error(), c.parse);
      EXPECT_EQ(handler->extract_loop_variables(text).error(), c.loop);
    }
    EXPECT_EQ(handler->generate_code({}).error(), c.generate);
    // A new tree is built for each call because the refusal consumes the nodes. The line before
    // covers the empty list, which is refused as well rather than giving empty code.
    EXPECT_EQ(handler->generate_code(some_nodes()).error(), c.generate);
  }
}

TEST(ExpressionLanguage, EachCallMakesItsOwnHandler) {
  auto a = make_expression_language(Code::Python);
  auto b = make_expression_language(Code::Python);
  EXPECT_NE(a, b);
  // A count of one means that the factory keeps no reference of its own, so the handler is
  // released together with `a`.
  EXPECT_EQ(a.use_count(), 1);
  EXPECT_NE(dynamic_cast<const PythonLanguage*>(a.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const PythonLanguage*>(make_expression_language(Code::Js).get()), nullptr);
}

// The language matters only once an expression has to be read. Static attributes, `#c-ignore` and
// template comments need no handler, so the first template parses under each refusing language and
// equals the result for `NotGiven`.
TEST(ExpressionLanguage, RefusingLanguagesParseTemplatesWithoutExpressions) {
  for (Code code : {Code::Php, Code::Js, Code::Go, Code::Rust}) {
    auto plain = parse_template_source("<p class=\"a\" #c-ignore>hi</p>{# c #}", code);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, *parse_template_source("<p class=\"a\" #c-ignore>hi</p>{# c #}", Code::NotGiven));
    auto expression = parse_template_source("<p>{{ x }}</p>", code);
    ASSERT_FALSE(expression.has_value());
    EXPECT_TRUE(expression.error().message().starts_with("Failed to parse expression: "));
    // The prefix `Failed to parse expression: ` is 28 characters long, and what follows it is the
    // handler's own reason. Asking the handler about an empty text is enough for the comparison,
    // since its refusal is the same for other texts.
    EXPECT_EQ(expression.error().message().substr(28), make_expression_language(code)->parse_expression("").error());
    auto attribute = parse_template_source("<p c-if=\"x\"></p>", code);
    ASSERT_FALSE(attribute.has_value());
    // The error starts at the attribute's value and not at its name: in `<p c-if="x">` the name
    // begins at byte 3, the quote is at 8 and `x` is at 9.
    EXPECT_EQ(attribute.error().report().start, 9u);
  }
}

// Nodes hold their children by value, so plain member-wise destruction would go one call deeper
// per level and could exhaust the stack on a tree like this one.
TEST(CodeNode, DeepNestingIsReleasedWithoutRecursion) {
  CodeNode root(CodeNode::Kind::List, "", 0, {});
  CodeNode* innermost = &root;
  for (int i = 0; i < 1000000; ++i) {
    innermost->children.emplace_back(CodeNode::Kind::Tuple, "", 0, std::vector<CodeNode>{});
    // The pointer stays valid because each `children` vector receives a single element and does
    // not grow again after its address is taken.
    innermost = &innermost->children.back();
  }
  // Leaving the scope releases a million levels on the ordinary stack.
}

}  // namespace
