// Slots and fills: placement, grouping, siblings, component slot rules,
// slot-data shapes and the fills flag.
#include <gtest/gtest.h>

#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using namespace tolvo::template_parser::testing;

// Builds rules with only the two slot members set. For `allowed`, std::nullopt and an empty vector
// mean different things: with no list, slot names are unrestricted (the cases below accept a
// "header" fill on c-Foot), while an empty list permits no slot at all, not even default content.
TagRules slot_rules(std::optional<std::vector<std::string>> allowed, std::vector<std::string> required = {}) {
  TagRules rules;
  rules.allowed_slots = std::move(allowed);
  rules.required_slots = std::move(required);
  return rules;
}

// Runs without tag rules, so these placement checks hold for a component whatever slots it
// declares. Control flow tags are looked through when finding a fill's parent: a fill in a c-if
// inside a c-slot is reported against the c-slot.
TEST(Fills, PlacementAndGrouping) {
  // Each row pairs a template with the full message and the source text the error must point at.
  // Where a fill sits directly in the component body, a sibling control flow tag with other
  // content is itself blamed, even if it comes before the fill; an empty one passes, so in the
  // c-element row the second c-if is reported. Where the only fill is inside a c-if, the stray tag
  // is blamed instead. U+200B and an HTML comment both count as text here.
  const ExpectedError cases[] = {
      {"<c-fill name=\"a\"></c-fill>",
       "Tag '<c-fill>' must be inside a component tag (e.g., '<c-component>' or '<c-MyComp>').",
       "<c-fill name=\"a\">"},
      {"<div><c-fill name=\"a\"></c-fill></div>",
       "Tag '<c-fill>' cannot be inside '<div>'. It must be inside a component tag (e.g., '<c-component>' or "
       "'<c-MyComp>').",
       "<c-fill name=\"a\">"},
      {"<c-slot><c-if cond=\"x\"><c-fill name=\"a\"/></c-if></c-slot>",
       "Tag '<c-fill>' cannot be inside '<c-slot>'. It must be inside a component tag (e.g., '<c-component>' or "
       "'<c-MyComp>').",
       "<c-fill name=\"a\"/>"},
      {"<c-Card><c-fill name=\"a\"></c-fill><p>x</p></c-Card>",
       "Tag '<p>' cannot follow '<c-fill>' here. '<c-fill>' (and control flow) tags must be grouped together, not "
       "mixed with other tags.",
       "<p>"},
      {"<c-Card><p>x</p>{{ y }}<c-fill name=\"a\"></c-fill></c-Card>",
       "Tag '<c-fill>' cannot follow '<p>' here. '<c-fill>' (and control flow) tags must be grouped together, not "
       "mixed with other tags.",
       "<c-fill name=\"a\">"},
      {"<c-Card><c-fill name=\"a\"></c-fill><c-if cond=\"x\"><p>no</p></c-if></c-Card>",
       "Control flow tag '<c-if>' is a sibling of '<c-fill>' but contains non-fill content. When mixed with "
       "'<c-fill>' tags, control flow tags must contain only '<c-fill>' or other control flow tags.",
       "<c-if cond=\"x\">"},
      {"<c-Card><c-fill name=\"a\"/><c-if cond=\"x\"><c-fill name=\"b\"/></c-if><c-if cond=\"y\"><p>no</p></c-if>"
       "</c-Card>",
       "Control flow tag '<c-if>' is a sibling of '<c-fill>' but contains non-fill content. When mixed with "
       "'<c-fill>' tags, control flow tags must contain only '<c-fill>' or other control flow tags.",
       "<c-if cond=\"y\">"},
      {"<c-element is=\"b\"><c-fill name=\"a\"/><c-if cond=\"x\"/><c-if cond=\"y\">{{ z }}</c-if></c-element>",
       "Control flow tag '<c-if>' is a sibling of '<c-fill>' but contains non-fill content. When mixed with "
       "'<c-fill>' tags, control flow tags must contain only '<c-fill>' or other control flow tags.",
       "<c-if cond=\"y\">"},
      {"<c-Card><c-if cond=\"x\">{{ no }}</c-if><c-fill name=\"a\"></c-fill></c-Card>",
       "Control flow tag '<c-if>' is a sibling of '<c-fill>' but contains non-fill content. When mixed with "
       "'<c-fill>' tags, control flow tags must contain only '<c-fill>' or other control flow tags.",
       "<c-if cond=\"x\">"},
      {"<c-Card><c-if cond=\"x\"><c-fill name=\"a\"></c-fill></c-if><c-else><p>no</p></c-else></c-Card>",
       "Tag '<p>' cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' tags, all other "
       "content must be inside the fills.",
       "<p>"},
      {"<c-Card><c-fill name=\"a\"></c-fill> {{ x }} <c-fill name=\"b\"></c-fill></c-Card>",
       "Expression cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' tags, all other "
       "content must be inside the fills.",
       "{{ x }}"},
      {"<c-Card><c-fill name=\"a\"></c-fill>\xE2\x80\x8B<c-fill name=\"b\"></c-fill></c-Card>",
       "Text cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' tags, all other "
       "content must be inside the fills (whitespace-only text is allowed for formatting).",
       "\xE2\x80\x8B"},
      {"<c-Card><c-fill name=\"a\"></c-fill><!-- x --><c-fill name=\"b\"></c-fill></c-Card>",
       "Text cannot appear next to '<c-fill>' tags. When a component body contains '<c-fill>' tags, all other "
       "content must be inside the fills (whitespace-only text is allowed for formatting).",
       "<!-- x -->"},
  };
  for (const ExpectedError& e : cases) expect_error(e);
  // The no-break space and the ideographic space count as whitespace between fills, unlike U+200B
  // above, and a template comment is ignored. The content of a fill is free of the grouping rule.
  expect_builds({"<c-Card><c-if cond=\"x\"><c-fill name=\"a\"></c-fill></c-if></c-Card>",
                 "<c-Card>\n  <c-fill name=\"a\">x</c-fill>\xC2\xA0{# c #}\xE3\x80\x80<c-fill name=\"b\"/>\n</c-Card>",
                 "<c-Card><c-fill name=\"a\"><p>{{ inside }}</p></c-fill><c-if cond=\"x\"><c-fill name=\"b\"/>"
                 "</c-if><c-else/></c-Card>"});
}

// Rule keys are lowercase while the templates write c-Card or c-CARD, so lookup must ignore case,
// yet messages repeat the tag as the template spells it.
TEST(Fills, ComponentSlotRules) {
  TagRulesMap rules;
  rules.emplace("c-card", slot_rules(std::vector<std::string>{"header", "footer"}));
  // An empty list, not std::nullopt: this is what makes " hi " an error.
  rules.emplace("c-bare", slot_rules(std::vector<std::string>{}));
  // Two required names let plain content, which counts as one default fill, fail on the count (1
  // of 2) before names are compared.
  rules.emplace("c-page", slot_rules(std::nullopt, {"default", "footer"}));
  // With one required name, plain content meets the count, so the error becomes the missing
  // 'footer'; the self-closed tag still fails on the count, 0 of 1.
  rules.emplace("c-foot", slot_rules(std::nullopt, {"footer"}));
  rules.emplace("c-two", slot_rules(std::nullopt, {"a", "b"}));
  // For c-Card, 2 allowed slots less 1 static fill leaves room for 1 dynamic fill, so 2 are
  // rejected. The duplicate row has identical fills at offsets 8 and 31, so their text alone
  // cannot tell which one is reported. c-element has no entry in the map and still refuses a named
  // slot.
  const ExpectedError cases[] = {
      {"<c-element is=\"div\"><c-fill name=\"x\"></c-fill></c-element>",
       "Tag '<c-element>' does not allow a slot named 'x'.", "<c-fill name=\"x\">"},
      {"<c-Bare> hi </c-Bare>", "Tag '<c-Bare>' does not allow a 'default' slot, but body content was provided.",
       "<c-Bare>"},
      {"<c-Card><c-fill name=\"header\"/><c-fill name=\"main\"/></c-Card>",
       "Tag '<c-Card>' does not allow a slot named 'main'.", "<c-fill name=\"main\"/>"},
      {"<c-CARD><c-fill name=\"header\"/><c-fill name=\"header\"/></c-CARD>",
       "Duplicate <c-fill> with name='header' found. Each fill name can only appear once.",
       "<c-fill name=\"header\"/>", 30},
      {"<c-Card><c-fill name=\"header\"/><c-fill c-name=\"a\"/><c-fill c-name=\"b\"/></c-Card>",
       "Tag '<c-Card>' allows 2 slot(s), but 1 are statically filled and there are 2 additional dynamic fill(s) "
       "outside control flow. The dynamic fill(s) will either duplicate an existing slot or use a non-allowed name.",
       "<c-Card>"},
      {"<c-Page>content</c-Page>", "Tag '<c-Page>' requires 2 slot(s), but only 1 <c-fill> tag(s) were provided.",
       "<c-Page>"},
      {"<c-Foot>content</c-Foot>", "Tag '<c-Foot>' must have a slot named 'footer'.", "<c-Foot>"},
      {"<c-foot/>", "Tag '<c-foot>' requires 1 slot(s), but only 0 <c-fill> tag(s) were provided.", "<c-foot/>"},
      {"<c-two><c-fill name=\"a\"/><c-fill/></c-two>",
       "Tag '<c-fill>' must have one of the following attributes: 'name', 'c-name', 'c-bind'.",
       "<c-fill/>"},
  };
  for (const ExpectedError& e : cases) expect_error(e, rules);
  // These mark where the checks must stay lenient. A whitespace-only body is not default content,
  // and the same name in c-if and c-else is no duplicate. Dynamic fills under control flow are
  // left out of the count, so header plus two of them passes. A dynamic fill may supply any
  // missing required name, and one inside a loop may supply both 'a' and 'b'. A tag without rules
  // takes any name.
  expect_builds(
      {"<c-element is=\"div\">hello</c-element>",
       "<c-Bare> \n </c-Bare>",
       "<c-Card><c-if cond=\"x\"><c-fill name=\"header\"/></c-if><c-else><c-fill name=\"header\"/></c-else></c-Card>",
       "<c-Card><c-fill name=\"header\"/><c-if cond=\"x\"><c-fill c-name=\"a\"/><c-fill c-name=\"b\"/></c-if></c-Card>",
       "<c-Card><c-fill c-name=\"a\"/></c-Card>",
       "<c-Foot><c-fill name=\"header\"/><c-fill c-name=\"n\"/></c-Foot>",
       "<c-Two><c-for each=\"i in xs\"><c-fill c-name=\"n\"/></c-for></c-Two>",
       "<c-Two><c-fill name=\"b\"/><c-fill name=\"a\"/></c-Two>", "<c-unknown><c-fill name=\"any\"/></c-unknown>"},
      rules);
}

TEST(Fills, ContainsFillsFlag) {
  // Gives three root elements: a card whose fill lies two control flow levels down, a card with
  // plain text, and a div.
  auto result = build(
      "<c-card><c-if cond=\"x\"><c-for each=\"i in xs\"><c-fill name=\"a\"/></c-for></c-if></c-card>"
      "<c-card>text</c-card><div><p></p></div>");
  // Must be an ASSERT, since the lines below dereference the result.
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // std::get throws unless the element is a node with a body, so pass only such elements.
  auto flag = [](const TemplateElement& element) {
    return std::get<NodeWithBody>(element.as_node().value).contains_fills;
  };
  const NodeWithBody& card = std::get<NodeWithBody>(result->elements[0].as_node().value);
  EXPECT_TRUE(flag(result->elements[0]));
  // The c-if holds its fill through the c-for, so the flag has to travel up through each level,
  // not just from a direct child.
  EXPECT_TRUE(flag(card.body.elements[0]));
  // Being a component is not enough to set the flag; default content leaves it false.
  EXPECT_FALSE(flag(result->elements[1]));
  EXPECT_FALSE(flag(result->elements[2]));
}

TEST(Fills, SlotDataFieldsOfDataBindings) {
  TagRulesMap rules;
  TagRules card;
  // A slot listed with no fields differs from an unlisted one: "empty" rejects every named field,
  // while "empty2" and "other" are not checked.
  card.slot_data_fields = {{"row", {"id", "name"}}, {"empty", {}}};
  rules.emplace("c-card", card);
  const auto python = make_expression_language(ExpressionLanguageCode::Python);
  // In `title as t` the field looked up is title, not the alias, and the error covers that word
  // alone. In the second row `**rest` asks for no particular field and passes, so the last fill
  // fails first, even with data written before name.
  const ExpectedError cases[] = {
      {"<c-Card><c-fill name=\"row\" data=\"{ id, title as t }\"/></c-Card>",
       "Slot 'row' on tag '<c-Card>' does not expose a slot-data field named 'title'. Available fields: id, name.",
       "title"},
      {"<c-Card><c-fill name=\"empty\" data=\"{ **rest, }\"/><c-fill name=\"empty2\" data=\"{ a }\"/>"
       "<c-fill data=\"{ id }\" name=\"empty\"/></c-Card>",
       "Slot 'empty' on tag '<c-Card>' does not expose a slot-data field named 'id'. This slot's declared data shape "
       "has no fields.",
       "id"},
  };
  for (const ExpectedError& e : cases) expect_error(e, rules, python);
  // A plain name takes the data whole, so there are no fields to check. With c-bind present, `{ x
  // }` is accepted although "row" has no such field.
  expect_builds({"<c-Card><c-fill name=\"row\" data=\"r\"/></c-Card>",
                 "<c-Card><c-fill name=\"other\" data=\"{ x }\"/></c-Card>",
                 "<c-Card><c-fill name=\"row\" data=\"{ x }\" c-bind=\"s\"/></c-Card>",
                 "<c-Card><c-fill name=\"row\" data=\"{ name as n, **more }\"/></c-Card>"},
                rules, python);
}

}  // namespace
