// Deep and huge input: nesting meets the parser's limit with an error, not a
// crash, on a small stack; flat chains of any length parse and walk without
// recursion; a text too long for 32-bit offsets is an error.
#include <gtest/gtest.h>

#include <string>

#include "js_test_helpers.h"
#include "test_support/small_stack.h"
#include "vesk_js_parser/parser.h"
#include "vesk_js_parser/walk.h"

namespace vesk {
namespace {

// Builds JavaScript text far larger or deeper than hand-written code and checks how
// parse_js_module and the walks over its tree cope. The nesting tests expand each row of one table
// through nested() and parse the result at two depths, so the parser's depth limit must lie
// between them for every construct. The chain test and the nesting tests do their parsing inside
// run_with_stack, where recursion that follows the input would run out of stack. The last test
// walks one dense module and checks node ranges and the identifier list against each other.
constexpr size_t kSmallStack = 4 * 1024 * 1024;

// A text is prefix, then open once per level, inner once, close once per level, then suffix. The
// row {"[", "a", "]", "let ", " = b"} at two levels gives `let [[a]] = b`.
struct Nesting {
  const char* open;
  const char* inner;
  const char* close;
  const char* prefix = "";
  const char* suffix = "";
};

std::string nested(const Nesting& n, int levels) {
  std::string text = n.prefix;
  for (int i = 0; i < levels; ++i) text += n.open;
  text += n.inner;
  for (int i = 0; i < levels; ++i) text += n.close;
  return text + n.suffix;
}

// Rows with an empty close nest to the right, as `a => a => a` does. The bracket and brace rows
// come back with a prefix or suffix that turns the same text into a declaration, an assignment
// target or an arrow parameter, so nesting in patterns is covered as well as nesting in values.
const Nesting kNestings[] = {
    {"(", "a", ")"},        {"[", "a", "]"},         {"x = {a: ", "1", "}"},  {"{", "a", "}"},
    {"a => ", "a", ""},     {"- ", "a", ""},          {"!", "a", ""},          {"f(", "a", ")"},
    {"if (a) ", "b", ""},   {"function () { return ", "1", "}", "x = "},      {"function f() {", "", "}"},
    {"`${", "a", "}`"},     {"a ? b : ", "c", ""},   {"a = ", "b", ""},
    {"new ", "a", ""},      {"[", "a", "]", "let ", " = b"}, {"[", "a", "]", "", " = b"},
    {"{a: ", "b", "}", "let ", " = c"}, {"{a: ", "b", "}", "(", ") => 1"}, {"class A extends (", "B", ") {}"},
};

TEST(JsLimits, DeepNestingFailsCleanlyOnASmallStack) {
  tolvo_test::run_with_stack(kSmallStack, [] {
    for (const Nesting& n : kNestings) {
      const std::string text = nested(n, 100000);
      const JsParsedProgram parsed = parse_js_module(text);
      // ASSERT leaves only the lambda, which still ends the loop over the rows, and errors[0]
      // below is read only once an error is known to exist.
      ASSERT_FALSE(parsed.ok()) << n.open;
      EXPECT_EQ(parsed.errors[0].message, "Too deeply nested") << n.open;
    }
  });
}

TEST(JsLimits, AThousandLevelsOfEachKindParse) {
  tolvo_test::run_with_stack(kSmallStack, [] {
    for (const Nesting& n : kNestings) {
      const std::string text = nested(n, 1000);
      const JsParsedProgram parsed = parse_js_module(text);
      EXPECT_TRUE(parsed.ok()) << n.open << ": " << (parsed.ok() ? "" : parsed.errors[0].message);
    }
  });
}

// `+` groups to the left, so the tree is a million levels deep along its left operands although
// the source is flat.
TEST(JsLimits, AMillionTermChainParsesAndWalksWithoutRecursion) {
  std::string text = "a";
  // One byte for the first `a` and two for each of the million `+a`.
  text.reserve(2000001);
  for (int i = 0; i < 1000000; ++i) text += "+a";
  tolvo_test::run_with_stack(kSmallStack, [&] {
    // The parsed program is local to the lambda, so it is also destroyed on the small stack;
    // freeing the tree must not recurse either.
    const JsParsedProgram parsed = parse_js_module(text);
    ASSERT_TRUE(parsed.ok());
    size_t references = 0;
    for (const JsNode* node : js_test::all_nodes(*parsed.program))
      if (node->kind == JsNodeKind::IdentifierReference) ++references;
    // The first `a` plus one for each appended term.
    EXPECT_EQ(references, 1000001u);
  });
}

TEST(JsLimits, TextLongerThanTheLimitIsAnError) {
  JsParseOptions options;
  // The text is 9 bytes long, so a limit of 8 refuses it and the limit of 9 below accepts it: the
  // limit itself is still allowed.
  options.max_source_bytes = 8;
  const JsParsedProgram refused = parse_js_module("a = b + c", options);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.errors[0].message, "Source too long: offsets are 32-bit");
  // A refused text still yields a program node, so callers may rely on the pointer after an error.
  ASSERT_NE(refused.program, nullptr);
  EXPECT_TRUE(parse_js_module("a = b + c", JsParseOptions{.max_source_bytes = 9}).ok());
}

TEST(JsLimits, EveryRangeLiesInsideItsParentsAndEveryIdentifierIsListed) {
  const std::string text =
      "import a, { b as c } from 'm'; export default class X extends Y { #p = 1; static { this.#p } m(...r) "
      "{ return a?.[b] ?? c`t${d}` ?? new.target } }\nlabel: for (const [k, { v = 1 }] of o) { x ||= (y, z) => y ** -z }";
  const JsParsedProgram parsed = parse_js_module(text);
  ASSERT_TRUE(parsed.ok()) << parsed.errors[0].message;
  // A walk that keeps the chain of open nodes, and finds each identifier-like
  // node in the parser's list at its index.
  class Checker : public JsVisitor {
   public:
    explicit Checker(std::span<const JsNode* const> identifiers) : identifiers(identifiers) {}
    std::span<const JsNode* const> identifiers;
    std::vector<const JsNode*> open;
    size_t checked = 0;
    size_t listed = 0;
    bool enter(const JsNode& node) override {
      if (is_identifier_like(node.kind)) {
        // The bounds test comes first because && then keeps a bad index from being read. The
        // addresses are compared, so an equal copy of the node would not pass.
        EXPECT_TRUE(node.index < identifiers.size() && identifiers[node.index] == &node) << node.text;
        ++listed;
      }
      EXPECT_LE(node.start, node.end) << js_node_kind_name(node.kind);
      // The root has no parent to be compared with. For other nodes open.back() is the parent,
      // since enter pushes and leave pops.
      if (!open.empty()) {
        EXPECT_GE(node.start, open.back()->start) << js_node_kind_name(node.kind);
        EXPECT_LE(node.end, open.back()->end) << js_node_kind_name(node.kind);
      }
      // Pushed after the range checks; earlier, the node would be compared with itself and the
      // checks would prove nothing.
      open.push_back(&node);
      ++checked;
      return true;
    }
    void leave(const JsNode&) override { open.pop_back(); }
  } checker(parsed.identifiers);
  walk_js(*parsed.program, checker);
  // Lower bounds, so that a walk which reaches hardly any nodes cannot pass just because its
  // checks never ran.
  EXPECT_GT(checker.checked, 60u);
  EXPECT_GT(checker.listed, 20u);
  EXPECT_EQ(parsed.identifiers.size(), parsed.identifier_count);
  EXPECT_EQ(parsed.program->end, text.size());
}

}  // namespace
}  // namespace vesk
