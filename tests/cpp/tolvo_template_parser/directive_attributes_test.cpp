// Directive attributes: spreads on control tags, `<c-for>` `each`, `cond`,
// `c-for` on elements, and `<c-fill>` `data` and `fallback` bindings.
#include "tolvo_template_parser/directive_attributes.h"

#include <gtest/gtest.h>

#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using namespace tolvo::template_parser::testing;

// Builds small templates from text and checks how directive attributes are read: which variables a
// tag introduces, which it uses, where they stand in the text, and which message a malformed
// directive gives. Refused templates sit in tables and go to `expect_error`; accepted ones go
// through `build`, and the checks then read the start tag's attributes and the node's variable
// lists. `first_node` expects a template that begins with a node that has a body. It returns a
// reference into the template, so the result of `build` has to outlive what it returns.
const NodeWithBody& first_node(const Template& t) {
  return std::get<NodeWithBody>(t.elements.at(0).as_node().value);
}

TEST(Directives, SpreadsLoopsAndConditions) {
  // A trailing number lies past the earlier uses of the underlined name and at or before the one
  // to report. In `x, x in pairs` the value starts at byte 13, so the first `x` is at 13 and the
  // second at 16. From `a` to `i` each name starts three bytes after the last, which puts the
  // second `b` at 13 + 9 * 3 = 40. A missing `each` is marked on the whole tag, an `each` without
  // a value on the attribute's name.
  const ExpectedError cases[] = {
      {"<c-if cond=\"x\" c-bind=\"attrs\"></c-if>",
       "'c-bind' is not supported directly on '<c-if>'. Put the spread on an element or component inside it, or "
       "write control flow on the spread host (for example, '<div c-if=\"...\" c-bind=\"...\">').",
       "c-bind=\"attrs\""},
      {"<c-for></c-for>", "Tag '<c-for>' must have an 'each' attribute.", "<c-for>"},
      {"<c-for each></c-for>", "Tag '<c-for>' attribute 'each' must have a value.", "each"},
      {"<c-for each=\"x, x in pairs\"></c-for>",
       "Cannot define variable 'x' more than once in a '<c-for>' clause. Use a distinct name for each loop target.",
       "x", 16},
      // Past a few names the names are hashed: the repeat is found the same.
      {"<c-for each=\"a, b, c, d, e, f, g, h, i, b in xs\"></c-for>",
       "Cannot define variable 'b' more than once in a '<c-for>' clause. Use a distinct name for each loop target.",
       "b", 40},
      {"<c-for each=\"nope\"></c-for>", "Failed to parse 'each' attribute: no loop in: nope", "nope"},
      {"<c-if cond=\"a!\"></c-if>", "Failed to parse expression: refused: a!", "a!"},
      {"<p>\n<li c-for=\"a, b, a in xs\"></li></p>",
       "Cannot define variable 'a' more than once in a '<c-for>' clause. Use a distinct name for each loop target.",
       "a", 20},
  };
  for (const ExpectedError& e : cases) expect_error(e);

  auto loop = build("<c-for each=\"item, i in items\" #c-x>{{ item }}</c-for>");
  ASSERT_FALSE(loop.has_value());  // `#c-x` is no meta attribute
  // The same tag without `#c-x` is accepted, so that attribute alone caused the refusal above.
  loop = build("<c-for each=\"item, i in items\">{{ item }}</c-for>");
  // The streamed message is evaluated only when the assertion fails, so `error()` is not called on
  // a result that holds a template.
  ASSERT_TRUE(loop.has_value()) << loop.error().message();
  const NodeWithBody& for_node = first_node(*loop);
  // A span is the start and end byte, the end excluded, then line and column counted from one.
  // `item` fills bytes 13 to 16, hence 13..17 and column 14.
  EXPECT_EQ(spans(for_node.introduced_variables), "item 13..17 1:14, i 19..20 1:20");
  EXPECT_EQ(for_node.start_tag.attrs[0].kind, HtmlAttrKind::Expression);
  EXPECT_EQ(spans(for_node.start_tag.attrs[0].used_variables), "items 24..29 1:25");

  auto host = build("<li c-for=\"item in items\" c-title=\"item\"></li>");
  ASSERT_TRUE(host.has_value()) << host.error().message();
  const NodeWithBody& li = first_node(*host);
  EXPECT_EQ(contents(li.introduced_variables), "item");
  EXPECT_EQ(li.start_tag.attrs[0].kind, HtmlAttrKind::Expression);
  EXPECT_EQ(contents(li.start_tag.attrs[0].used_variables), "items");
  // `c-title` reads `item`, yet the element lists only `items` as used: the loop on the same
  // element supplies `item`, so nothing outside has to.
  EXPECT_EQ(contents(li.used_variables), "items");

  // `cond` is an expression only on the control tags here. On the `<div>` the same name is a
  // static attribute, and its `y` is not counted as a variable.
  auto chain = build("<c-if cond=\"a # why\"></c-if><c-elif cond=\"x > 1\"></c-elif><div cond=\"y\"></div>");
  ASSERT_TRUE(chain.has_value()) << chain.error().message();
  const HtmlAttr& if_cond = first_node(*chain).start_tag.attrs[0];
  EXPECT_EQ(if_cond.kind, HtmlAttrKind::Expression);
  EXPECT_EQ(contents(if_cond.comments), "# why");
  // The branches are sibling elements, not nested ones, and offsets run on through the template:
  // `<c-if>` with its end tag takes 28 bytes, and `x` comes 14 bytes later, at 42.
  const HtmlAttr& elif_cond = std::get<NodeWithBody>(chain->elements[1].as_node().value).start_tag.attrs[0];
  EXPECT_EQ(elif_cond.kind, HtmlAttrKind::Expression);
  EXPECT_EQ(spans(elif_cond.used_variables), "x 42..43 1:43");
  const HtmlAttr& plain = std::get<NodeWithBody>(chain->elements[2].as_node().value).start_tag.attrs[0];
  EXPECT_EQ(plain.kind, HtmlAttrKind::Static);
  EXPECT_TRUE(plain.used_variables.empty());
  // The counterpart of the first refused case: with the condition written on an element, the
  // spread beside it is accepted.
  EXPECT_TRUE(build("<div c-if=\"x\" c-bind=\"attrs\"></div>").has_value());
}

TEST(Directives, LoopsNeedALanguageThatReadsThem) {
  // The PHP handler refuses to extract loop variables, and its reason is passed on after the
  // parser's own prefix.
  const auto php = make_expression_language(ExpressionLanguageCode::Php);
  expect_error({"<c-for each=\"x in xs\"></c-for>",
                "Failed to parse 'each' attribute: PHP foreach loop variable extraction is not yet implemented",
                "x in xs"},
               {}, php);
}

TEST(Directives, FillDataBindings) {
  const auto python = make_expression_language(ExpressionLanguageCode::Python);
  auto fill_of = [&](std::string_view attrs) {
    // The fixed text before `attrs` is 25 bytes long, so a value opened by `data="` starts at byte
    // 31. `name` is attribute 0, which makes the first binding attribute 1.
    const std::string text = "<c-card><c-fill name=\"s\" " + std::string(attrs) + "></c-fill></c-card>";
    auto result = build(text, python);
    EXPECT_TRUE(result.has_value()) << text << ": " << (result ? "" : result.error().message());
    // The node is returned by value, because the template it is taken from ends with this call.
    return result ? first_node(first_node(*result).body) : NodeWithBody{};
  };
  const NodeWithBody whole = fill_of("data=\"row\"");
  const FillDataPattern& row = *whole.start_tag.attrs[1].fill_data_pattern;
  EXPECT_EQ(row.whole->content, "row");
  EXPECT_TRUE(row.fields.empty() && !row.rest);
  EXPECT_EQ(spans(whole.introduced_variables), "row 31..34 1:32");

  const NodeWithBody fields = fill_of("data=\" { a, b as c, **rest } \"");
  const FillDataPattern& pattern = *fields.start_tag.attrs[1].fill_data_pattern;
  // The pattern's token is the whole inner value, including the blanks around the braces.
  EXPECT_EQ(pattern.token, *fields.start_tag.attrs[1].inner_value);
  EXPECT_FALSE(pattern.whole);
  ASSERT_EQ(pattern.fields.size(), 2u);
  // Without `as`, one token serves both as the field that is read and as the variable that is
  // defined.
  EXPECT_EQ(pattern.fields[0].source, pattern.fields[0].target);
  EXPECT_EQ(spans({pattern.fields[1].source, pattern.fields[1].target}), "b 37..38 1:38, c 42..43 1:43");
  // Only targets are introduced: `b` names a slot-data field and is absent, while `c` and the
  // `rest` variable are listed.
  EXPECT_EQ(spans(fields.introduced_variables), "a 34..35 1:35, c 42..43 1:43, rest 47..51 1:48");

  // Variables follow the order of the attributes in the tag, not a fixed order of `data` and
  // `fallback`.
  EXPECT_EQ(contents(fill_of("fallback=\"fb\" data=\"{ a }\"").introduced_variables), "fb a");
  EXPECT_EQ(contents(fill_of("data=\"{ a }\" fallback=\"fb\"").introduced_variables), "a fb");
  // A spread after `data` leaves the node with no introduced variables, though the attribute keeps
  // its parsed pattern. A spread before `data` takes nothing away.
  const NodeWithBody spread = fill_of("data=\"{ a }\" c-bind=\"spread\"");
  EXPECT_TRUE(spread.introduced_variables.empty());
  EXPECT_TRUE(spread.start_tag.attrs[1].fill_data_pattern.has_value());
  EXPECT_EQ(contents(fill_of("c-bind=\"spread\" data=\"{ a }\"").introduced_variables), "a");

  const std::string invalid =
      "Invalid <c-fill> data binding. Use a variable name or one-level destructuring such as '{ root_attrs, "
      "table_attrs as inner_table_attrs, **rest }'.";
  // Reading one field twice and defining one variable twice are separate errors. `{ a, a }` would
  // do both and is reported as the repeated field, whereas `{ a as x, b as x }` reads two fields
  // into one variable. For `{ a, a }` the names stand at 33 and 36, and 35 falls between them. The
  // name spelled with other bytes than `fi` still clashes with it, since Python compares
  // identifiers after normalizing them, and the message keeps the spelling of the template.
  const ExpectedError cases[] = {
      {"<c-card><c-fill name=\"s\" data=\"{ a, a }\"/></c-card>",
       "Cannot read slot-data field 'a' more than once in a <c-fill> data binding.", "a", 35},
      {"<c-card><c-fill name=\"s\" data=\"{ a as x, b as x }\"/></c-card>",
       "Cannot define variable 'x' more than once in a <c-fill> data binding.", "x", 45},
      {"<c-card><c-fill name=\"s\" data=\"{ a, **a }\"/></c-card>",
       "Cannot define variable 'a' more than once in a <c-fill> data binding.", "a", 37},
      {"<c-card><c-fill name=\"s\" data=\"{ fi, **\xEF\xAC\x81 }\"/></c-card>",
       "Cannot define variable '\xEF\xAC\x81' more than once in a <c-fill> data binding.", "\xEF\xAC\x81"},
      {"<c-card><c-fill name=\"s\" data=\"{ **rest, a }\"/></c-card>",
       "The '**rest' binding must be the last item in a <c-fill> data binding.", "rest"},
      {"<c-card><c-fill name=\"s\" data=\"{ **a, **b }\"/></c-card>",
       "The '**rest' binding must be the last item in a <c-fill> data binding.", "a", 35},
      {"<c-card><c-fill name=\"s\" data=\"{ }\"/></c-card>", invalid, "{ }"},
      {"<c-card><c-fill name=\"s\" data=\"a b\"/></c-card>", invalid, "a b"},
      {"<c-card><c-fill name=\"s\" data=\"{ a.b }\"/></c-card>", invalid, "{ a.b }"},
      {"<c-card><c-fill name=\"s\" data=\"{ { a } }\"/></c-card>", invalid, "{ { a } }"},
      {"<c-card><c-fill name=\"s\" data=\"None\"/></c-card>",
       "<c-fill> data bindings require valid Python identifiers, got \"None\".", "None"},
      {"<c-card><c-fill name=\"s\" data=\"{ class }\"/></c-card>",
       "<c-fill> data bindings require valid Python identifiers, got \"class\".", "class"},
      {"<c-card><c-fill name=\"s\" data=\"{ a as lambda }\"/></c-card>",
       "<c-fill> data bindings require valid Python identifiers, got \"lambda\".", "lambda"},
      {"<c-card><c-fill name=\"s\" data=\"x\" fallback=\"x\"/></c-card>",
       "Cannot define variable 'x' more than once in tag '<c-fill>'. Use a distinct name for each binding.", "x",
       43},
  };
  for (const ExpectedError& e : cases) expect_error(e, {}, python);

  // Identifiers are read by Python whatever the template's language.
  auto php = build("<c-card><c-fill name=\"s\" data=\"{ a }\"/></c-card>",
                   make_expression_language(ExpressionLanguageCode::Php));
  // The PHP handler refuses expressions, so success here means that the binding was not handed to
  // it.
  EXPECT_TRUE(php.has_value()) << php.error().message();
}

}  // namespace
