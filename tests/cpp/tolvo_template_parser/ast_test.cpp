// Templates copy, compare and release by value, at any nesting depth.
#include "tolvo_template_parser/ast.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_support/small_stack.h"
#include "tolvo_template_parser/ast_debug.h"

namespace {

using namespace tolvo::template_parser;

Token tok(std::string content, uint64_t start = 0) {
  uint64_t end = start + content.size();
  return Token{std::move(content), start, end, {1, start + 1}};
}

HtmlStartTag start_tag(const std::string& name) {
  return HtmlStartTag{tok("<" + name + ">"), tok(name, 1), {}, false, {}};
}
HtmlEndTag end_tag(const std::string& name) { return HtmlEndTag{tok("</" + name + ">"), tok(name, 2), {}}; }

TemplateElement text(std::string content) { return TemplateElement{Text{tok(std::move(content))}}; }

TemplateElement with_body(Template body, bool contains_fills = false) {
  return TemplateElement{
      Node{NodeWithBody{start_tag("div"), end_tag("div"), std::move(body), {}, {}, {}, contains_fills}}};
}

// A template holding `element` alone (moved in: an initializer list would copy it).
Template only(TemplateElement element) {
  Template t;
  t.elements.push_back(std::move(element));
  return t;
}

// A template whose only element is a <div> with a body, `depth` times over,
// around the text `innermost`.
Template nested(size_t depth, const std::string& innermost) {
  Template t = only(text(innermost));
  for (size_t i = 0; i < depth; ++i) t = only(with_body(std::move(t)));
  return t;
}

// The body of the element at `path` (indices of bodied elements, from the root).
Template& body_at(Template& root, std::initializer_list<size_t> path) {
  Template* t = &root;
  for (size_t i : path) t = &std::get<NodeWithBody>(t->elements[i].as_node().value).body;
  return *t;
}

// A template with a bodied node holding an expression, a self-closing node
// and a slot, beside a text.
Template sample() {
  Expr expr{tok("{{ x }}"), tok("x", 3), {tok("x", 3)}, {}};
  NodeSelfClosing img{start_tag("img"), {}, {}, {}, false};
  Template body({TemplateElement{expr}, TemplateElement{Node{img}}}, {}, {tok("x", 3)},
                {StaticNamedSlot{tok("footer"), true}});
  return Template({text("hi"), with_body(std::move(body))}, {Comment{tok("{# c #}"), tok(" c ", 2)}}, {}, {});
}

TEST(Template, EqualityIsByValueDownToNestedBodies) {
  const Template base = sample();
  struct Case {
    const char* what;
    std::function<void(Template&)> change;
  } cases[] = {
      {"root comment", [](Template& t) { t.comments.clear(); }},
      {"text content", [](Template& t) { std::get<Text>(t.elements[0].value).token.content = "ho"; }},
      {"token position only", [](Template& t) { std::get<Text>(t.elements[0].value).token.line_col.column = 9; }},
      {"text becomes an expression",
       [](Template& t) { t.elements[0] = TemplateElement{Expr{tok("hi"), tok("hi"), {}, {}}}; }},
      {"bodied node becomes self-closing",
       [](Template& t) {
         t.elements[1] = TemplateElement{Node{NodeSelfClosing{start_tag("div"), {}, {}, {}, false}}};
       }},
      {"contains_fills", [](Template& t) {
         std::get<NodeWithBody>(t.elements[1].as_node().value).contains_fills = true;
       }},
      {"nested slot state", [](Template& t) { body_at(t, {1}).slots[0].required.reset(); }},
      {"nested used variable", [](Template& t) { body_at(t, {1}).used_variables.clear(); }},
      {"nested element dropped", [](Template& t) { body_at(t, {1}).elements.pop_back(); }},
      {"nested self-closing fill flag", [](Template& t) {
         std::get<NodeSelfClosing>(body_at(t, {1}).elements[1].as_node().value).contains_fills = true;
       }},
  };
  for (const Case& c : cases) {
    Template changed = base;
    EXPECT_EQ(changed, base) << c.what;
    c.change(changed);
    EXPECT_NE(changed, base) << c.what;
    EXPECT_NE(base, changed) << c.what;
  }
}

TEST(Template, CopiesShareNothing) {
  Template original = sample();
  Template copy = original;
  std::get<Expr>(body_at(copy, {1}).elements[0].value).used_variables.push_back(tok("y"));
  EXPECT_EQ(std::get<Expr>(body_at(original, {1}).elements[0].value).used_variables.size(), 1u);
  Template assigned;
  assigned = original;
  EXPECT_EQ(assigned, original);
  assigned = std::move(copy);
  EXPECT_NE(assigned, original);
}

// A walk whose depth of calls grows with the nesting of `kDeep` levels (at
// least 16 bytes a call) cannot fit in this stack.
constexpr size_t kSmallStack = 512 * 1024;
constexpr size_t kDeep = 100000;

TEST(Template, DeepNestingCopiesComparesPrintsAndReleases) { tolvo_test::run_with_stack(kSmallStack, [] {
  Template deep = nested(kDeep, "x");
  Template copy = deep;
  EXPECT_EQ(copy, deep);
  EXPECT_NE(nested(kDeep, "y"), deep);

  std::string printed = debug_string(deep);
  const std::string head = "Template { elements: [Node(WithBody { start_tag: ";
  const std::string tail =
      ", used_variables: [], introduced_variables: [], comments: [], contains_fills: false })], comments: [], "
      "used_variables: [], slots: [] }";
  EXPECT_EQ(printed.compare(0, head.size(), head), 0);
  ASSERT_GE(printed.size(), tail.size());
  EXPECT_EQ(printed.compare(printed.size() - tail.size(), tail.size(), tail), 0);
  size_t bodies = 0;
  for (size_t at = printed.find("WithBody {"); at != std::string::npos; at = printed.find("WithBody {", at + 1)) {
    ++bodies;
  }
  EXPECT_EQ(bodies, kDeep);
  EXPECT_NE(printed.find("elements: [Text(Text { token: Token { content: \"x\""), std::string::npos);

  // Assigning over a deep tree releases the old one.
  copy = nested(3, "z");
  EXPECT_NE(debug_string(copy).find("content: \"z\""), std::string::npos);
  Node node = deep.elements[0].as_node();
  EXPECT_EQ(node.start_tag().name.content, "div");
  EXPECT_EQ(debug_string(node).size(), printed.size() - std::string("Template { elements: [Node()], comments: [], "
                                                                    "used_variables: [], slots: [] }").size());
}); }

}  // namespace
