// Code values written as Python source, and the module of a compiled
// template.
#include "tolvo_template_parser/compiler/render_python.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "test_support/small_stack.h"
#include "tolvo_template_parser/compiler/code_values.h"
#include "tolvo_template_parser/lang/python_language.h"

namespace {

using namespace tolvo::template_parser;
namespace code = tolvo::template_parser::code;

// Renders trees of code values as Python source, one at a time or as the body list of a generated
// function, and compares the exact text. Literals are checked for escaping, containers for their
// commas, and deep trees for the bracket limit and for stack use. The limit belongs to module
// generation, which returns an error past it; rendering a single node has none. This helper wraps
// the module path for inputs that are expected to succeed.
std::string module_of(std::vector<CodeNode> nodes) {
  auto text = PythonLanguage().generate_code(std::move(nodes));
  EXPECT_TRUE(text.has_value());
  return text.value_or("");
}

TEST(RenderPython, ModuleOfASequence) {
  // Non-empty lists and tuples end in a comma, which a Python tuple of one item needs; calls do
  // not, and empty containers have none because a lone comma is not valid Python.
  EXPECT_EQ(module_of(code::items(code::text("a\"b"), code::integer(3), code::tuple(code::items(code::str("x"))),
                                  code::call("F", code::items(code::boolean(true), code::list({}))))),
            "def generate_template():\n"
            "    body = [\"\"\"a\\\"b\"\"\", 3, (\"x\",), F(True, []),]\n"
            "    return body\n");
  EXPECT_EQ(module_of({}), "def generate_template():\n    body = []\n    return body\n");
}

// A text becomes a triple-quoted string, where LF stays as it is but CR is escaped, since Python
// reads a raw CR in source as a line break. A str becomes a string on one line, so LF is escaped
// as well. NUL is written as \x00 in both.
TEST(RenderPython, EachVariant) {
  const struct {
    CodeNode node;
    std::string rendered;
  } cases[] = {
      {code::integer(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {code::integer(0), "0"},
      {code::boolean(false), "False"},
      {code::source(), "source"},
      {code::text("\r\n"), "\"\"\"\\r\n\"\"\""},
      {code::text("a\\"), "\"\"\"a\\\\\"\"\""},
      {code::text("\""), "\"\"\"\\\"\"\"\""},
      {code::text(""), "\"\"\"\"\"\""},
      {code::text(std::string("a\0b", 3)), "\"\"\"a\\x00b\"\"\""},
      {code::text("tab\there 'q' \u00e9"), "\"\"\"tab\there 'q' \u00e9\"\"\""},
      {code::str(""), "\"\""},
      {code::str("a\"b\\"), "\"a\\\"b\\\\\""},
      {code::str(std::string("\r\n\0", 3)), "\"\\r\\n\\x00\""},
      {code::tuple(code::items(code::str("x"))), "(\"x\",)"},
      {code::tuple({}), "()"},
      {code::list(code::items(code::str("x"))), "[\"x\",]"},
      {code::list(code::items(code::integer(1), code::integer(2))), "[1, 2,]"},
      {code::call("name", {}), "name()"},
      {code::call("F", code::items(code::integer(1), code::tuple({}))), "F(1, ())"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_code_node(c.node), c.rendered);
  EXPECT_EQ(render_python_list(code::items(code::str("x"))), "[\"x\",]");
}

// A text can hold anything a template holds; its string must end where the
// renderer ends it, and a name must stay on one line.
TEST(RenderPython, PayloadsCannotEndTheirString) {
  EXPECT_EQ(render_code_node(code::text("\"\"\"")), "\"\"\"\\\"\\\"\\\"\"\"\"");
  // The backslash has to be escaped along with the quote: escaping the quote alone would give two
  // backslashes and then a bare quote.
  EXPECT_EQ(render_code_node(code::text("\\\"")), "\"\"\"\\\\\\\"\"\"\"");
  EXPECT_EQ(render_code_node(code::str("a\", __import__(\"os\").getpid(), \"")),
            "\"a\\\", __import__(\\\"os\\\").getpid(), \\\"\"");
}

/// `depth` calls nested as components nest: each call's body list holds
/// the next call, and the innermost body is empty.
CodeNode nested_calls(size_t depth) {
  CodeNode node = code::call("C", code::items(code::integer(0), code::list({})));
  // Wraps from the inside out, so the innermost call has number 0 and the outermost depth - 1.
  for (size_t i = 1; i < depth; ++i)
    node = code::call("C", code::items(code::integer(i), code::list(code::items(std::move(node)))));
  return node;
}

TEST(RenderPython, BracketLimitCountsTheDeepestNesting) {
  // The body's "[", then 99 calls of two levels each, down to 199.
  std::vector<CodeNode> fits;
  fits.push_back(nested_calls(99));
  EXPECT_TRUE(PythonLanguage().generate_code(std::move(fits)).has_value());

  std::vector<CodeNode> deep;
  deep.push_back(nested_calls(100));
  deep.push_back(code::text("[[[[[[[[[[((((((((((("));
  // Each call adds its parenthesis and its list bracket, so 100 calls inside the body's own
  // bracket make 2 * 100 + 1 = 201. The text beside them adds nothing to the count.
  EXPECT_EQ(PythonLanguage().generate_code(std::move(deep)).error(),
            "template nests too deeply for Python source: 201 nested brackets, at most 200");

  std::string out;
  // The return value is the deepest bracket level written, and an empty list still counts as one.
  EXPECT_EQ(append_python_list(out, {}), 1u);
}

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(RenderPython, DeepNestingNeedsNoDeepStack) {
  tolvo_test::run_with_stack(256 << 10, [] {
    constexpr size_t kDepth = 200000;
    // The tree is built, rendered and destroyed inside the small stack, so none of these steps may
    // recurse once per level.
    const CodeNode node = nested_calls(kDepth);
    const std::string text = render_code_node(node);
    size_t calls = 0;
    for (size_t at = text.find("C("); at != std::string::npos; at = text.find("C(", at + 2)) ++calls;
    EXPECT_EQ(calls, kDepth);
    EXPECT_TRUE(text.starts_with("C(199999, [C(199998, [C("));
    // The first part closes the innermost call and the one around it; each of the other kDepth - 2
    // calls adds a comma, a bracket and a parenthesis.
    EXPECT_TRUE(text.ends_with("[C(0, []),])" + repeated(",])", kDepth - 2)));
    std::vector<CodeNode> body;
    body.push_back(nested_calls(kDepth));
    // Here too the count is 2 * 200000 + 1, and it must be reached without deep recursion for the
    // error to be returned.
    EXPECT_EQ(PythonLanguage().generate_code(std::move(body)).error(),
              "template nests too deeply for Python source: 400001 nested brackets, at most 200");
  });
}

}  // namespace
