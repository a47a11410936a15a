// Tag rules (built-in and the caller's), the name predicates, and where the
// client props directive and the meta attributes may stand.
#include <gtest/gtest.h>

#include "tolvo_template_parser/tag_tables.h"
#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using namespace tolvo::template_parser::testing;

// An absent allow list sets no limit on attribute names, while a present but empty one permits
// none, so callers must not swap the two. Each inner list is one group of alternative names; a
// required group is met by having one of them.
TagRules rules_with(std::optional<std::vector<std::vector<std::string>>> allowed,
                    std::vector<std::vector<std::string>> required = {}) {
  TagRules rules;
  rules.allowed_attrs = std::move(allowed);
  rules.required_attrs = std::move(required);
  return rules;
}

// Tag rules speak before the check on repeated spellings: a second 'cond' on c-if is refused as
// too many names from one group, not as a duplicate attribute.
TEST(TagRules, BuiltinRulesRefuseWithTheirMessages) {
  // Each row holds the template, the full message and the piece of source the error must cover,
  // which for a broken rule is the whole start tag. A required group of one name is worded 'must
  // have a', a larger one 'must have one of the following'. Offending names are listed in source
  // order, so 'by' comes before 'at'. 'IS' does not satisfy c-component, because component
  // attributes keep their case.
  const ExpectedError cases[] = {
      {"<c-if/>", "Tag '<c-if>' must have a 'cond' attribute.", "<c-if/>"},
      {"<c-if cond=\"a\" cond=\"b\"/>",
       "Tag '<c-if>' must have only one of the attributes: cond, but found multiple: cond, cond.",
       "<c-if cond=\"a\" cond=\"b\"/>"},
      {"<c-if cond=\"a\"/><c-else x/>",
       "Tag '<c-else>' can only have the following attributes: ''. Found invalid attributes: x.", "<c-else x/>"},
      {"<c-for each=\"x in xs\" by=\"k\" at=\"1\"></c-for>",
       "Tag '<c-for>' can only have the following attributes: 'each'. Found invalid attributes: by, at.",
       "<c-for each=\"x in xs\" by=\"k\" at=\"1\">"},
      {"<c-card><c-fill/></c-card>",
       "Tag '<c-fill>' must have one of the following attributes: 'name', 'c-name', 'c-bind'.", "<c-fill/>"},
      {"<c-card><c-fill name=\"a\" c-name=\"b\"/></c-card>",
       "Tag '<c-fill>' must have only one of the attributes: name, c-name, but found multiple: name, c-name.",
       "<c-fill name=\"a\" c-name=\"b\"/>"},
      {"<c-component IS=\"x\"/>",
       "Tag '<c-component>' must have one of the following attributes: 'is', 'c-is', 'c-bind'.",
       "<c-component IS=\"x\"/>"},
      {"<c-ELEMENT/>", "Tag '<c-ELEMENT>' must have one of the following attributes: 'is', 'c-is', 'c-bind'.",
       "<c-ELEMENT/>"},
  };
  // No caller rules are passed here, so the built-in rules alone have to refuse these templates.
  for (const ExpectedError& e : cases) expect_error(e);
  // Meta attributes, spreads and (on components) event and props
  // attributes are never candidates; a spread switches off required groups.
  expect_builds({"<c-card><c-fill c-bind=\"x\"/></c-card>", "<c-element IS=\"div\"/>",
                 "<c-element c-IS=\"tag\"/>", "<c-component is=\"x\"/>", "<c-component c-bind=\"p\"/>",
                 "<c-slot anything=\"1\"/>"});
}

// The lookup key is the tag name in lower case: 'my-tag' governs a tag written My-Tag, while the
// message still quotes the name as the source spells it.
TEST(TagRules, CallerRulesApplyUnderTheLowerCaseNameAndNeverToBuiltinTags) {
  TagRulesMap rules;
  // One required group with no names in it: no attribute can meet it, and the message prints the
  // empty list as ''. A spread switches the group off, so my-tag with 'c-bind' builds.
  rules.emplace("my-tag", rules_with(std::nullopt, {{}}));
  // The empty allow list would refuse 'x' if it were ever applied. A key with capitals never
  // equals a lower-case lookup name, so both spellings of the tag build with x="1".
  rules.emplace("Other-Tag", rules_with(std::vector<std::vector<std::string>>{}));
  // Were this entry used in place of the built-in one, 'x' on c-if would pass. The expected
  // refusal shows that the built-in rules still hold.
  rules.emplace("c-if", rules_with(std::nullopt));
  // Only 'title' is allowed, yet c-MyComp also takes event, props and meta attributes, since on a
  // component none of those is weighed against the allow list.
  rules.emplace("c-mycomp", rules_with(std::vector<std::vector<std::string>>{{"title"}}));
  // The message joins both groups into one list. Exclusion works inside a group only, so 'title'
  // clashes with 'c-title' across the 'id' between them, while 'id' clashes with neither. On a
  // plain tag '@click' is an ordinary candidate and is refused.
  rules.emplace("div", rules_with(std::vector<std::vector<std::string>>{{"title", "c-title"}, {"id"}}));
  // Every required group must be met on its own: 'b' alone leaves 'c' missing, 'c' alone leaves
  // the first group open, and 'a' with 'c' satisfies both.
  rules.emplace("x-box", rules_with(std::nullopt, {{"a", "b"}, {"c"}}));
  const ExpectedError cases[] = {
      {"<My-Tag/>", "Tag '<My-Tag>' must have one of the following attributes: ''.", "<My-Tag/>"},
      {"<c-if cond=\"a\" x/>",
       "Tag '<c-if>' can only have the following attributes: 'cond'. Found invalid attributes: x.",
       "<c-if cond=\"a\" x/>"},
      {"<div @click=\"f\"/>", "Tag '<div>' can only have the following attributes: 'title', 'c-title', 'id'. Found "
                              "invalid attributes: @click.",
       "<div @click=\"f\"/>"},
      {"<div title=\"a\" id=\"b\" c-title=\"c\"/>",
       "Tag '<div>' must have only one of the attributes: title, c-title, but found multiple: title, c-title.",
       "<div title=\"a\" id=\"b\" c-title=\"c\"/>"},
      {"<x-box b=\"1\"/>", "Tag '<x-box>' must have a 'c' attribute.", "<x-box b=\"1\"/>"},
      {"<x-box c=\"1\"/>", "Tag '<x-box>' must have one of the following attributes: 'a', 'b'.", "<x-box c=\"1\"/>"},
  };
  for (const ExpectedError& e : cases) expect_error(e, rules);
  expect_builds({"<my-tag c-bind=\"attrs\"/>", "<Other-Tag x=\"1\"/>", "<other-tag x=\"1\"/>",
                 "<c-MyComp @click=\"f\" x-on:keyup=\"g\" $c-props=\"p\" #c-key=\"k\" title=\"t\"/>",
                 "<x-box a=\"1\" c=\"2\"/>", "<span any=\"1\"/>"}, rules);
}

// The single checks come first to show where case counts, then a table runs the four tag
// predicates over the same names so that their answers can be compared.
TEST(TagRules, NamePredicates) {
  EXPECT_TRUE(is_reserved_tag_name("c-IF"));
  EXPECT_TRUE(is_reserved_tag_name("c-Empty"));
  // The 'c-' prefix has to be lower case for a name to count as reserved; only the part after it
  // ignores case.
  EXPECT_FALSE(is_reserved_tag_name("C-if"));
  EXPECT_FALSE(is_reserved_tag_name("c-iff"));
  EXPECT_TRUE(is_component_tag_name("c-MyComp"));
  EXPECT_TRUE(is_component_tag_name("c-component"));
  // c-element is neither reserved nor a component, whatever its case, so code that tells tags
  // apart with these two predicates has to handle it separately.
  EXPECT_FALSE(is_component_tag_name("c-Element"));
  EXPECT_FALSE(is_component_tag_name("c-slot"));
  EXPECT_FALSE(is_component_tag_name("div"));
  // Both dynamic tags match in any case, but the attribute name ignores case only on c-element. On
  // c-component 'IS' is a different attribute from 'is'.
  EXPECT_TRUE(is_dynamic_tag_is_attr("c-Element", "IS"));
  EXPECT_FALSE(is_dynamic_tag_is_attr("c-component", "IS"));
  EXPECT_TRUE(is_dynamic_tag_is_attr("c-COMPONENT", "is"));
  EXPECT_TRUE(is_dynamic_tag_c_is_attr("c-element", "c-Is"));
  // Even on c-element the 'c-' prefix of the attribute must be lower case; only the 'is' behind it
  // may vary.
  EXPECT_FALSE(is_dynamic_tag_c_is_attr("c-element", "C-is"));
  EXPECT_FALSE(is_dynamic_tag_c_is_attr("c-component", "c-IS"));
  // Every known name in its exact spelling, in other cases, and beside
  // near misses of each length: control flow and built-in rules of the
  // structural tags need the exact spelling, the rest ignores case.
  struct Row {
    const char* name;
    // One expected answer for each predicate; has_rules stands for builtin_tag_rules returning a
    // non-null pointer.
    bool control_flow, reserved, component, has_rules;
  };
  // The row for c-IF shows the split: it is reserved, but neither control flow nor covered by
  // rules, which leaves it to the name case check to refuse. A lower-case 'c-' name that is
  // neither reserved nor c-element counts as a component, even the bare 'c-'. Near misses such as
  // 'c-fi' and 'c-elsf' have the length of a known name, so a match on length alone would fail
  // here.
  const Row rows[] = {
      {"c-if", true, true, false, true},          {"c-IF", false, true, false, false},
      {"c-elif", true, true, false, true},        {"c-eLif", false, true, false, false},
      {"c-else", true, true, false, true},        {"c-for", true, true, false, true},
      {"c-For", false, true, false, false},       {"c-empty", true, true, false, true},
      {"c-raw", false, true, false, true},        {"c-RAW", false, true, false, false},
      {"c-fill", false, true, false, true},       {"c-slot", false, true, false, true},
      {"c-Slot", false, true, false, false},      {"c-element", false, false, false, true},
      {"c-ELEMENT", false, false, false, true},   {"c-component", false, false, true, true},
      {"c-Component", false, false, true, true},  {"C-if", false, false, false, false},
      {"c-i", false, false, true, false},         {"c-", false, false, true, false},
      {"c-fi", false, false, true, false},        {"c-fors", false, false, true, false},
      {"c-elsf", false, false, true, false},      {"c-elements", false, false, true, false},
      {"c-componen", false, false, true, false},  {"c-components", false, false, true, false},
      {"c-listitem", false, false, true, false},
      {"if", false, false, false, false},         {"div", false, false, false, false},
  };
  for (const Row& row : rows) {
    const std::string_view name = row.name;
    EXPECT_EQ(is_control_flow_tag(name), row.control_flow) << row.name;
    EXPECT_EQ(is_reserved_tag_name(name), row.reserved) << row.name;
    EXPECT_EQ(is_component_tag_name(name), row.component) << row.name;
    // The table records only whether rules exist, so the pointer is reduced to a null test; what
    // the rules contain is checked through their messages in the tests above.
    EXPECT_EQ(builtin_tag_rules(name) != nullptr, row.has_rules) << row.name;
  }
  // A name whose extra byte is NUL is not the shorter name.
  const std::string_view nul_suffix("c-if\0", 5);
  // The explicit length of 5 keeps the NUL in the view, where a plain C string would end after
  // four bytes. As no reserved name matches all five bytes, the name falls through to the
  // components.
  EXPECT_FALSE(is_reserved_tag_name(nul_suffix));
  EXPECT_TRUE(is_component_tag_name(nul_suffix));
  // One leading 'c-' is set aside before the match, so the static and the dynamic spelling both
  // count.
  for (const char* name : {"$c-props", "c-$c-props", "@click", "c-@click", "x-on:keyup", "c-x-on:a"})
    EXPECT_TRUE(is_event_or_props_attr(name)) << name;
  // Only one prefix is removed, hence 'c-c-@x' fails. 'x-on' lacks its colon, and '$c-PROPS' fails
  // because the directive's case is exact.
  for (const char* name : {"c-", "x-on", "$c-PROPS", "title", "c-c-@x"})
    EXPECT_FALSE(is_event_or_props_attr(name)) << name;
}

// Three checks meet here: the directive's case, the kind of tag it stands on, and whether its
// value is blank.
TEST(AttributePlacement, ClientPropsDirective) {
  const ExpectedError cases[] = {
      {"<div $c-props=\"x\"/>",
       "'$c-props' is not supported on '<div>' (line 1, column 6). It is a client props directive and belongs on a "
       "Tolvo component tag, including '<c-component>'.",
       "$c-props=\"x\""},
      {"<p>\n  <c-element is=\"b\" c-$c-props=\"x\"/></p>",
       "'c-$c-props' is not supported on '<c-element>' (line 2, column 21). It is a client props directive and "
       "belongs on a Tolvo component tag, including '<c-component>'.",
       "c-$c-props=\"x\""},
      {"<c-MyComp $c-PROPS=\"x\"/>",
       "Tolvo client directive names are lowercase. Write '$c-props' or 'c-$c-props' instead of '$c-PROPS'.",
       "$c-PROPS=\"x\""},
      {"<c-MyComp c-$c-Props/>",
       "Tolvo client directive names are lowercase. Write '$c-props' or 'c-$c-props' instead of 'c-$c-Props'.",
       "c-$c-Props"},
      // On a plain tag too, whatever the case of its `c-` prefix.
      {"<div title=\"t\" C-$C-PROPS=\"x\"/>",
       "Tolvo client directive names are lowercase. Write '$c-props' or 'c-$c-props' instead of 'C-$C-PROPS'.",
       "C-$C-PROPS=\"x\""},
      {"<c-MyComp $c-props/>",
       "'$c-props' must have a non-empty client expression value, e.g. $c-props=\"{ theme: currentTheme }\".",
       "$c-props"},
      {"<c-MyComp $c-props=\" \xC2\xA0 \"/>",
       "'$c-props' must have a non-empty client expression value, e.g. $c-props=\"{ theme: currentTheme }\".",
       "$c-props=\" \xC2\xA0 \""},
  };
  for (const ExpectedError& e : cases) expect_error(e);
  // c-component accepts the directive like a named component, while c-element above refuses it.
  expect_builds({"<c-MyComp $c-props=\"{ a: 1 }\"/>", "<c-component is=\"x\" $c-props=\"x\"/>"});
}

// The allow list of c-for holds only 'each', yet '#c-key' gets the placement message, because meta
// attributes are never measured against allow lists.
TEST(AttributePlacement, MetaAttributesStayOffStructuralTags) {
  const ExpectedError cases[] = {
      {"<c-for each=\"x in y\" #c-key=\"x\"></c-for>",
       "'#c-key' is not supported on '<c-for>' (line 1, column 22). It belongs on a plain HTML element (the morph "
       "pairing key) or on a component tag (the key of the child instance).",
       "#c-key=\"x\""},
      {"<c-if cond=\"a\"\n #c-ignore/>",
       "'#c-ignore' is not supported on '<c-if>' (line 2, column 2). It belongs on a plain HTML element (the "
       "ignored subtree) or on a component tag (the ignored component range).",
       "#c-ignore"},
  };
  for (const ExpectedError& e : cases) expect_error(e);
  // The dynamic tags c-element and c-component take meta attributes just as plain elements and
  // named components do.
  expect_builds({"<div #c-key=\"item.id\"/>", "<c-MyComp #c-key=\"k\"/>", "<c-element is=\"b\" #c-ignore/>",
                 "<c-component is=\"x\" #c-ignore/>"});
}

}  // namespace
