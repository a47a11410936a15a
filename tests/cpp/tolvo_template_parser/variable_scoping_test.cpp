// Variable scoping: the final used variables of nodes and templates, and
// the refusal of shadowing and of repeated bindings.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using namespace tolvo::template_parser::testing;

// Builds small templates and checks which variable reads remain at each node and at the top, and
// that a loop cannot bind a name already read or bound around it. Refusal rows carry the template,
// the whole message and the offending name to expect_error, and templates that must parse go to
// expect_builds. This helper supplies the shadowing message and inserts the owner as given, so
// callers write the quotes around a tag themselves.
std::string shadowing(std::string_view name, std::string_view owner) {
  return "Cannot define variable '" + std::string(name) + "' in " + std::string(owner) +
         " - variable name is already taken. Variable shadowing is not allowed, use a different name.";
}

// Lists are compared in order, with repeats kept. A node's body reads come before those of its own
// tag, and the names it binds drop out: in the first row the loop leaves b then xs, so the
// template reads a b xs c. In the div row c-bind is in the loop's scope and its x drops out too.
TEST(VariableScoping, UsedVariablesOfNodesAndTemplates) {
  const struct {
    const char* text;
    const char* used;
  } cases[] = {
      {"{{ a }}<c-for each=\"x in xs\">{{ x }}{{ b }}</c-for>{{ c }}", "a b xs c"},
      {"<c-for each=\"a in items\">{{ a }}</c-for>", "items"},
      {"{{ a }}{{ a }}", "a a"},
      {"<div c-for=\"x in xs\" c-bind=\"x\" c-if=\"y\">{{ x }}</div>", "xs y"},
      {"<li c-for=\"x in xs\" c-title=\"x.name\"/>", "xs"},
      {"<c-for each=\"x in xs\"><p c-title=\"x\"/><c-for each=\"y in x\">{{ y }}{{ z }}</c-for></c-for>", "z xs"},
      {"<c-if cond=\"k\"><c-for each=\"x in xs\"></c-for><c-empty>{{ z }}</c-empty></c-if>", "xs z k"},
  };
  for (const auto& c : cases) {
    auto result = build(c.text);
    ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error().message();
    EXPECT_EQ(contents(result->used_variables), c.used) << c.text;
  }
  // The names alone cannot tell the two reads apart, so positions are checked. Each expression is
  // 7 bytes long with its name at offset 3, which puts the second at 7 + 3 = 10, or column 11
  // counted from 1.
  auto twice = build("{{ a }}{{ a }}");
  EXPECT_EQ(spans(twice->used_variables), "a 3..4 1:4, a 10..11 1:11");
  // Each node keeps its own final list.
  auto nested = build("<div c-title=\"t\"><c-for each=\"x in xs\"><b c-x=\"x\">{{ x }}{{ w }}</b></c-for></div>");
  ASSERT_TRUE(nested.has_value()) << nested.error().message();
  const NodeWithBody& div = std::get<NodeWithBody>(nested->elements[0].as_node().value);
  const NodeWithBody& loop = std::get<NodeWithBody>(div.body.elements[0].as_node().value);
  const NodeWithBody& b = std::get<NodeWithBody>(loop.body.elements[0].as_node().value);
  // The body gives x and w, then the c-x attribute adds x again. This element binds nothing, so it
  // keeps both; the loop around it removes them and adds xs.
  EXPECT_EQ(contents(b.used_variables), "x w x");
  EXPECT_EQ(contents(b.body.used_variables), "x w");
  EXPECT_EQ(contents(loop.used_variables), "w xs");
  EXPECT_EQ(contents(div.used_variables), "w xs t");
  EXPECT_EQ(contents(nested->used_variables), "w xs t");
}

TEST(VariableScoping, ShadowingIsRefused) {
  // A trailing number is an offset before the bound name but past its earlier occurrences. In the
  // first row 19 is the opening quote, after the a at 3 and the one inside each at 15; the bound a
  // is at 20. The c-if row conflicts because that condition is read outside the loop on the same
  // tag.
  const ExpectedError cases[] = {
      {"{{ a }}<c-for each=\"a in items\"></c-for>", shadowing("a", "tag '<c-for>'"), "a", 19},
      {"<c-for each=\"x in xs\"><c-for each=\"x in ys\"></c-for></c-for>", shadowing("x", "tag '<c-for>'"), "x", 30},
      {"<c-for each=\"x in x.children\"></c-for>", shadowing("x", "tag '<c-for>'"), "x"},
      {"<div c-for=\"x in xs\" c-if=\"x\"></div>", shadowing("x", "tag '<div>'"), "x"},
      {"<c-for each=\"x in xs\"><div c-body=\"<c-for each='x in ys'></c-for>\"></div></c-for>",
       shadowing("x", "nested template attribute"), "x", 40},
      {"{{ y }}<p c-body=\"<c-for each='y in ys'></c-for>\"></p>", shadowing("y", "nested template attribute"), "y",
       30},
      {"<li c-for=\"x in xs\" c-body=\"<c-for each='x in ys'></c-for>\"></li>",
       shadowing("x", "nested template attribute"), "x", 20},
  };
  for (const ExpectedError& e : cases) expect_error(e);
  // A name is free again once its loop has closed, so sibling loops may both bind x.
  expect_builds({"<c-for each=\"x in xs\"></c-for><c-for each=\"x in ys\"></c-for>",
                 "<c-for each=\"x in xs\">{{ x }}</c-for>{{ y }}",
                 "<div c-for=\"x in xs\" c-bind=\"x\"></div>",
                 "<li c-if=\"ok\" c-body=\"<c-for each='x in ys'></c-for>\"></li>{{ z }}"});
}

TEST(VariableScoping, ManyIntroducedNamesAreRefusedAlike) {
  // Up to 64 introduced names are looked for in one fold over the used
  // variables, more in a walk over them: both find the same reads, also
  // under the loops' own exclusions.
  for (const int count : {64, 65}) {
    std::string loops;
    for (int i = 0; i < count; ++i) {
      const std::string name = "n" + std::to_string(i);
      loops += "<c-for each=\"" + name + " in xs\"><b c-x=\"" + name + "\">{{ " + name + " }}</b></c-for>";
    }
    // The first and the last introduced name are the ends of the range, n0 with n63 or n64. The
    // read stands before all loops, so only the loop binding that name conflicts.
    for (const int read : {0, count - 1}) {
      SCOPED_TRACE(std::to_string(count) + " names, n" + std::to_string(read) + " read");
      const std::string name = "n" + std::to_string(read);
      const std::string text = "<p>{{ " + name + " }}</p>" + loops;
      expect_error({text, shadowing(name, "tag '<c-for>'"), name, text.find("each=\"" + name + " ")});
    }
    // Every loop reads its own name in its body and in c-x. Those reads must not count as outer
    // ones, or this template would be refused.
    const std::string unread = loops + "{{ m }}";
    expect_builds({unread.c_str()});
  }
}

TEST(VariableScoping, WithThePythonHandler) {
  const auto python = make_expression_language(ExpressionLanguageCode::Python);
  auto result = build("{{ a }}<c-for each=\"x in range(3) for y in range(2) if x > y\">{{ x }}{{ b }}</c-for>{{ c }}",
                      python);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(contents(result->used_variables), "a b range range c");
  const NodeWithBody& loop = std::get<NodeWithBody>(result->elements[1].as_node().value);
  // Offsets count from the start of the template, not of the attribute value: 7 bytes of
  // expression plus 13 up to the opening quote put x at 20.
  EXPECT_EQ(spans(loop.introduced_variables), "x 20..21 1:21, y 38..39 1:39");
  EXPECT_EQ(spans(loop.start_tag.attrs[0].used_variables), "range 25..30 1:26, range 43..48 1:44");
  expect_error({"{{ a }}<c-for each=\"a in items\"></c-for>", shadowing("a", "tag '<c-for>'"), "a", 19}, {}, python);
}

TEST(VariableScoping, NamesCompareInTheirNfkcForm) {
  const auto python = make_expression_language(ExpressionLanguageCode::Python);
  // The escaped bytes are the UTF-8 form of the single character U+FB01, whose NFKC form is the
  // two letters fi. Messages quote the name as written, and a repeated binding is reported at the
  // second spelling.
  const ExpectedError cases[] = {
      {"<c-for each=\"fi in xs\"><c-for each=\"\xEF\xAC\x81 in ys\"></c-for></c-for>",
       shadowing("\xEF\xAC\x81", "tag '<c-for>'"), "\xEF\xAC\x81"},
      {"{{ fi }}<c-for each=\"\xEF\xAC\x81 in ys\"></c-for>", shadowing("\xEF\xAC\x81", "tag '<c-for>'"),
       "\xEF\xAC\x81"},
      {"<c-for each=\"\xEF\xAC\x81, fi in xs\"></c-for>",
       "Cannot define variable 'fi' more than once in a '<c-for>' clause. Use a distinct name for each loop target.",
       "fi"},
  };
  for (const ExpectedError& e : cases) expect_error(e, {}, python);
  // A loop name reads as written, and binds its NFKC form for the body and
  // for later clauses.
  auto result = build("<c-for each=\"\xEF\xAC\x81 in xs for y in \xEF\xAC\x81.kids\">{{ fi }}{{ y }}</c-for>", python);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(contents(result->used_variables), "xs");
  EXPECT_EQ(contents(std::get<NodeWithBody>(result->elements[0].as_node().value).introduced_variables),
            "\xEF\xAC\x81 y");
}

}  // namespace
