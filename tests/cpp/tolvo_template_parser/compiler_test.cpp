// The template compiler's walk: chains, merging, failure order, and depth.
#include "tolvo_template_parser/compiler/compile_template_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/small_stack.h"
#include "tolvo_template_parser/compiler/lowering.h"
#include "tolvo_template_parser/compiler/render_python.h"
#include "tolvo_template_parser/lang/python_language.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

using namespace tolvo::template_parser;

Template parsed(const std::string& text) {
  auto tree = parse_template_source(text, ExpressionLanguageCode::Python);
  EXPECT_TRUE(tree.has_value()) << text;
  return tree ? std::move(*tree) : Template();
}

/// The body list of the module compiled from `text`, or "!" and the message.
std::string compiled(const std::string& text) {
  auto nodes = compile_template_nodes(parsed(text).elements);
  if (!nodes) return "!" + nodes.error().message;
  return render_python_list(*nodes);
}

TEST(CompileTemplateNodes, ChainsTakeTheirMembersAndKeepTrailingWhitespace) {
  const struct {
    std::string text;
    std::string body;
  } cases[] = {
      {"", "[]"},
      // Whitespace between members goes; after the last member it stays,
      // merged with the text that follows.
      {"<c-if cond=\"a\">A</c-if>\n <c-elif cond=\"b\">B</c-elif>\n <c-else>C</c-else> \n tail",
       "[IfNode(source, (((0, 23,), (ExprHtmlAttr(source, (6, 14,), \"\"\"cond\"\"\", \"\"\"a\"\"\", (\"a\",)),), "
       "[\"\"\"A\"\"\",], (),), ((25, 52,), (ExprHtmlAttr(source, (33, 41,), \"\"\"cond\"\"\", \"\"\"b\"\"\", "
       "(\"b\",)),), [\"\"\"B\"\"\",], (),), ((54, 72,), (), [\"\"\"C\"\"\",], (),),), (\"a\", \"b\",)), "
       "\"\"\" \n tail\"\"\",]"},
      // A chain head followed by whitespace alone keeps it.
      {"<c-for each=\"x in xs\">{{ x }}</c-for>  ",
       "[ForNode(source, (((0, 37,), (ExprHtmlAttr(source, (7, 21,), \"\"\"each\"\"\", \"\"\"x in xs\"\"\", "
       "(\"xs\",)),), [ExprNode(source, (22, 29,), \"\"\"x \"\"\", (\"x\",)),], (\"x\",),),), (\"xs\",)), "
       "\"\"\"  \"\"\",]"},
      // Other text ends the chain.
      {"<c-if cond=\"a\"></c-if> x",
       "[IfNode(source, (((0, 22,), (ExprHtmlAttr(source, (6, 14,), \"\"\"cond\"\"\", \"\"\"a\"\"\", (\"a\",)),), "
       "[], (),),), (\"a\",)), \"\"\" x\"\"\",]"},
      // Texts merge across element boundaries; an expression splits them.
      {"a<b>c</b>{{ d }}<i>e</i>f",
       "[\"\"\"a<b>c</b>\"\"\", ExprNode(source, (9, 16,), \"\"\"d \"\"\", (\"d\",)), \"\"\"<i>e</i>f\"\"\",]"},
      {"<input disabled><br>", "[\"\"\"<input disabled/><br/>\"\"\",]"},
      // A "/" right after an unquoted value would be read as part of it.
      {"<img alt=x><br class=k /><input value=a disabled><img alt='x'>",
       "[\"\"\"<img alt=x /><br class=k /><input value=a disabled/><img alt='x'/>\"\"\",]"},
      {"<img alt=x #c-ignore><img alt=x #c-key=\"k\">",
       "[\"\"\"<img alt=x data-tolvo-morph=\\\"ignore\\\"/><img alt=x\"\"\", ElementKeyNode(ExprHtmlAttr(source, "
       "(32, 42,), \"\"\"#c-key\"\"\", \"\"\"k\"\"\", (\"k\",))), \"\"\" />\"\"\",]"},
  };
  for (const auto& c : cases) EXPECT_EQ(compiled(c.text), c.body) << c.text;
}

TEST(CompileTemplateNodes, TheFirstFailureInDocumentOrderWins) {
  EXPECT_EQ(compiled("<c-element is=\"1a\"></c-element><c-element is=\"2b\"></c-element>"),
            "!<c-element>: 1a is not a valid HTML tag name");
  // Inside a body, before a later sibling of its parent.
  EXPECT_EQ(compiled("<c-card><c-fill name=\"a\"><c-element is=\"br\">x</c-element></c-fill></c-card>"
                     "<c-element is=\"1x\"></c-element>"),
            "!<c-element>: void element 'br' cannot have children");
  auto error = compile_template_nodes(parsed("<c-element is=\"1x\"></c-element>").elements).error();
  EXPECT_EQ(error.kind, TemplateCompileError::Kind::Syntax);
}

TEST(CompileTemplateNodes, ChainsThatCannotFormAreRefused) {
  EXPECT_EQ(ControlChain::lower_control_chain({}, "IfNode", "c-if").error(),
            TemplateCompileError::value("IfNode requires at least one node (c-if)"));
  std::vector<Node> members(1);
  std::get<NodeSelfClosing>(members[0].value).start_tag.name.content = "c-else";
  EXPECT_EQ(ControlChain::lower_control_chain(std::move(members), "IfNode", "c-if").error(),
            TemplateCompileError::value("First node in IfNode group must be c-if"));
}

TEST(CompileTemplateNodes, BindingNamesAreNfkcFormsKeptOnce) {
  std::vector<Token> tokens;
  for (const char* name : {"\xEF\xBD\x98", "x", "y", "\xEF\xAC\x81", "fi", "x"}) tokens.push_back(Token{name, 0, 0, {}});
  EXPECT_EQ(binding_names(tokens), (std::vector<std::string>{"x", "y", "fi"}));
}

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Lowering and rendering walk the nesting with their own stacks: these
// depths need far more than the small stack for one frame per level.
TEST(CompileTemplateNodes, DeepNestingNeedsNoDeepStack) {
  constexpr size_t kDivs = 100000, kComponents = 20000, kDirectives = 20000;
  const Template divs = parsed(repeated("<div>", kDivs) + repeated("</div>", kDivs));
  const Template components = parsed(repeated("<c-a>", kComponents) + repeated("</c-a>", kComponents));
  const Template directives = parsed(repeated("<p c-if=\"1\">", kDirectives) + repeated("</p>", kDirectives));
  tolvo_test::run_with_stack(256 << 10, [&] {
    // Element bodies are spliced into their parent: one text.
    auto nodes = compile_template_nodes(divs.elements);
    ASSERT_TRUE(nodes.has_value());
    ASSERT_EQ(nodes->size(), 1u);
    EXPECT_EQ((*nodes)[0].text, repeated("<div>", kDivs) + repeated("</div>", kDivs));
    EXPECT_TRUE(PythonLanguage().generate_code(std::move(*nodes)).has_value());

    // Each component opens a call and its body list.
    nodes = compile_template_nodes(components.elements);
    ASSERT_TRUE(nodes.has_value());
    EXPECT_EQ(PythonLanguage().generate_code(std::move(*nodes)).error(),
              "template nests too deeply for Python source: 40001 nested brackets, at most 200");

    // Each directive becomes an IfNode: call, branches, branch, attributes,
    // attribute call, its range, four levels a step.
    nodes = compile_template_nodes(directives.elements);
    ASSERT_TRUE(nodes.has_value());
    EXPECT_EQ(PythonLanguage().generate_code(std::move(*nodes)).error(),
              "template nests too deeply for Python source: " + std::to_string(4 * kDirectives + 3) +
                  " nested brackets, at most 200");
  });
}

}  // namespace
