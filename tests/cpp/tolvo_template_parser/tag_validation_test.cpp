// The gate of every completed tag: name case, attribute spellings and
// values, control-flow groups and chains, slot declarations, what a node
// brings its parent, and deep or long inputs.
#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "tolvo_template_parser/template_test_support.h"

namespace {

using namespace tolvo::template_parser;
using namespace tolvo::template_parser::testing;

// Start and end tags go through the same check, and the error covers only the name, without
// brackets or slash.
TEST(TagValidation, NameCase) {
  // A wrong prefix is corrected alone, so C-Card becomes c-Card and keeps its capital, while a
  // reserved name is lowered as a whole. A c-if closed by c-IF gets the case message rather than
  // one about mismatched tags, though the pair would match if case were ignored.
  const ExpectedError cases[] = {
      {"<C-if cond=\"x\"/>", "Tolvo component tag prefixes are lowercase. Write '<c-if>' instead of '<C-if>'.", "C-if"},
      {"<C-Card></C-Card>", "Tolvo component tag prefixes are lowercase. Write '<c-Card>' instead of '<C-Card>'.",
       "C-Card"},
      {"<c-IF cond=\"x\"></c-IF>",
       "Reserved Tolvo structural tags are lowercase. Write '<c-if>' instead of '<c-IF>'.", "c-IF"},
      {"<c-if cond=\"x\"></c-IF>",
       "Reserved Tolvo structural tags are lowercase. Write '</c-if>' instead of '</c-IF>'.", "c-IF"},
      {"<c-card></C-card>", "Tolvo component tag prefixes are lowercase. Write '</c-card>' instead of '</C-card>'.",
       "C-card"},
      {"<c-Slot/>", "Reserved Tolvo structural tags are lowercase. Write '<c-slot>' instead of '<c-Slot>'.", "c-Slot"},
  };
  for (const ExpectedError& e : cases) expect_error(e);
  // Mixed case is accepted after the prefix for components, c-component and c-element. c-iffy
  // merely begins like a reserved name and is an ordinary component.
  expect_builds({"<c-MyComp/>", "<c-Component is=\"x\"/>", "<c-ELEMENT is=\"b\"/>", "<c-iffy/>"});
}

// Plain tags and c-element compare attribute names without case, components compare them exactly.
// That is why ID beside id is a duplicate on div and two attributes on c-MyComp.
TEST(TagValidation, AttributeSpellings) {
  // The error stands at the later attribute of the pair, the one that completes the conflict.
  // Static and 'c-' spellings share one logical name, so 'title' and 'c-title' clash. Two
  // exceptions run in opposite directions: 'class' and 'style' may pair with their dynamic forms
  // on a plain tag but not on a component, and events may do so on a component but not on a plain
  // tag.
  const ExpectedError cases[] = {
      {"<div ID=\"a\" id=\"b\"/>",
       "Duplicate attribute 'id' found. Each attribute name can only appear once (except 'c-bind').", "id=\"b\""},
      {"<c-element is=\"b\" Title=\"a\" title=\"b\"/>",
       "Duplicate attribute 'title' found. Each attribute name can only appear once (except 'c-bind').",
       "title=\"b\""},
      {"<div title=\"a\" c-title=\"b\"/>",
       "Attributes 'title' and 'c-title' provide the same logical attribute 'title'. Choose one explicit spelling; "
       "use 'c-bind' for values supplied dynamically.",
       "c-title=\"b\""},
      {"<c-MyComp class=\"a\" c-class=\"b\"/>",
       "Attributes 'class' and 'c-class' provide the same logical attribute 'class'. Choose one explicit spelling; "
       "use 'c-bind' for values supplied dynamically.",
       "c-class=\"b\""},
      {"<div @click=\"a\" c-@click=\"b\"/>",
       "Attributes '@click' and 'c-@click' provide the same logical attribute '@click'. Choose one explicit "
       "spelling; use 'c-bind' for values supplied dynamically.",
       "c-@click=\"b\""},
      {"<div c-if=\"a\" c-else/>",
       "Cannot have both 'c-if' and 'c-else' attributes on the same tag. Only one control flow attribute from the "
       "group [c-if, c-elif, c-else] is allowed.",
       "c-else"},
      {"<li c-for=\"x in xs\" c-empty/>",
       "Cannot have both 'c-for' and 'c-empty' attributes on the same tag. Only one control flow attribute from the "
       "group [c-for, c-empty] is allowed.",
       "c-empty"},
      // 'c-x' repeats 'C-x' and respells 'x' at once: the duplicate is reported.
      {"<div x=\"1\" C-x=\"2\" c-x=\"3\"/>",
       "Duplicate attribute 'c-x' found. Each attribute name can only appear once (except 'c-bind').", "c-x=\"3\""},
      {"<li c-else c-empty/>",
       "Cannot have 'c-else' together with 'c-empty'. 'c-else' has higher priority and will wrap the content "
       "before 'c-empty'.",
       "c-empty"},
  };
  // Each message is compared in full, so a row also settles which check wins when one tag breaks
  // several rules.
  for (const ExpectedError& e : cases) expect_error(e);
  // 'c-if' and 'c-for' belong to different control flow groups and may share a tag, and 'c-bind'
  // may be repeated.
  expect_builds({"<c-MyComp ID=\"a\" id=\"b\"/>", "<div class=\"a\" c-class=\"b\" Style=\"c\" c-style=\"d\"/>",
                 "<c-MyComp @click=\"a\" c-@click=\"b\"/>", "<div c-bind=\"a\" c-bind=\"b\"/>",
                 "<li c-if=\"ok\" c-for=\"x in xs\"/>", "<div #c-key=\"k\" c-title=\"t\"/>"});
}

// The same checks on tags long enough that the names are looked up by hash:
// filler attributes (some spelled in capitals) come before and after the
// conflicting pair, which must still be found, at its own place.
TEST(TagValidation, AttributeSpellingsOnLongTags) {
  // Builds attributes numbered from 'from' up to but not including 'to', with a capital A at
  // multiples of three. The range 0 to 4 gives A0, a1, a2 and A3, each with the value v.
  auto fillers = [](int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += (i % 3 == 0 ? " A" : " a") + std::to_string(i) + "=\"v\"";
    return out;
  };
  // Forty fillers go before and sixty after, a hundred in all with no number used twice, so the
  // fillers never conflict among themselves.
  const std::string before = fillers(0, 40), after = fillers(40, 100);
  // The texts are joined at run time, so each case owns its strings.
  struct Case {
    std::string text;
    std::string message;
    std::string at;
  };
  // The extra names are picked to hit fillers: 'a7' repeats one written the same way, while 'c-A3'
  // respells A3. The message for the latter quotes both names as written but gives the logical
  // name as 'a3', since a plain tag folds case.
  const Case cases[] = {
      {"<div" + before + " ID=\"a\"" + after + " id=\"b\"/>",
       "Duplicate attribute 'id' found. Each attribute name can only appear once (except 'c-bind').", "id=\"b\""},
      {"<div" + before + after + " a7=\"again\"/>",
       "Duplicate attribute 'a7' found. Each attribute name can only appear once (except 'c-bind').",
       "a7=\"again\""},
      {"<div" + before + " c-A3=\"x\"" + after + "/>",
       "Attributes 'A3' and 'c-A3' provide the same logical attribute 'a3'. Choose one explicit spelling; use "
       "'c-bind' for values supplied dynamically.",
       "c-A3=\"x\""},
      {"<c-MyComp" + before + " title=\"a\"" + after + " c-title=\"b\"/>",
       "Attributes 'title' and 'c-title' provide the same logical attribute 'title'. Choose one explicit spelling; "
       "use 'c-bind' for values supplied dynamically.",
       "c-title=\"b\""},
      {"<div c-if=\"a\"" + before + after + " c-else/>",
       "Cannot have both 'c-if' and 'c-else' attributes on the same tag. Only one control flow attribute from the "
       "group [c-if, c-elif, c-else] is allowed.",
       "c-else"},
      // Where conflicts compete, the first in the order of the attributes
      // wins, and at one place a duplicate comes before a group conflict.
      {"<div c-if=\"a\"" + before + " c-if=\"b\"" + after + "/>",
       "Duplicate attribute 'c-if' found. Each attribute name can only appear once (except 'c-bind').",
       "c-if=\"b\""},
      {"<div x=\"1\"" + before + " C-x=\"2\"" + after + " c-x=\"3\"/>",
       "Duplicate attribute 'c-x' found. Each attribute name can only appear once (except 'c-bind').",
       "c-x=\"3\""},
      {"<div" + before + " c-a5=\"x\"" + after + " a5=\"y\"/>",
       "Attributes 'a5' and 'c-a5' provide the same logical attribute 'a5'. Choose one explicit spelling; use "
       "'c-bind' for values supplied dynamically.",
       "c-a5=\"x\""},
      {"<div c-for=\"x in xs\"" + before + " c-empty" + after + " c-a5=\"x\" a5=\"y\"/>",
       "Cannot have both 'c-for' and 'c-empty' attributes on the same tag. Only one control flow attribute from the "
       "group [c-for, c-empty] is allowed.",
       "c-empty"},
  };
  // The last rows hold two conflicts each. With 'c-for', 'c-empty', 'c-a5' and 'a5' in that order,
  // 'c-empty' is reported because its clash is completed first, although 'c-a5' respells a filler
  // further on.
  for (const Case& c : cases) expect_error({c.text, c.message, c.at});
  // Distinct names only, and a component keeps the case of its attribute names.
  const std::string distinct = "<div" + before + after + "/>";
  // The fillers already contain A3, so the added 'a3' would be a duplicate on a div. On a
  // component the two stay distinct.
  const std::string component = "<c-MyComp" + before + after + " a3=\"x\"/>";
  const std::string binds = "<div c-bind=\"a\"" + before + " c-bind=\"b\"" + after + " c-bind=\"c\"/>";
  const std::string events = "<c-MyComp @click=\"a\"" + before + " c-@click=\"b\"" + after + "/>";
  // The pointers from c_str stay valid only while their strings live, which is why the texts are
  // named locals and not temporaries.
  expect_builds({distinct.c_str(), component.c_str(), binds.c_str(), events.c_str()});
}

// Which attributes need a value, and which must hold an expression rather than template markup.
TEST(TagValidation, AttributeValues) {
  // A value of spaces alone counts as empty, the same as a missing one. The hint for a dynamic
  // attribute drops the 'c-' prefix to show the static form, so 'c-x' suggests 'x'. Control flow
  // attributes and 'c-bind' have no such static form to suggest and get the shorter message.
  const ExpectedError cases[] = {
      {"<div c-title/>",
       "Dynamic attribute 'c-title' must have a non-empty value. Write 'title' for a static boolean attribute, or "
       "give it an expression: c-title=\"...\".",
       "c-title"},
      {"<div c-x=\" \"/>",
       "Dynamic attribute 'c-x' must have a non-empty value. Write 'x' for a static boolean attribute, or give it "
       "an expression: c-x=\"...\".",
       "c-x=\" \""},
      {"<div c-bind/>", "'c-bind' attribute must have a non-empty value.", "c-bind"},
      {"<div c-if=\"\"/>", "'c-if' attribute must have a non-empty value.", "c-if=\"\""},
      {"<c-component is=\"  \"/>", "Tag '<c-component>' static 'is' must have a non-empty value.", "is=\"  \""},
      {"<c-element IS/>", "Tag '<c-element>' static 'is' must have a non-empty value.", "IS"},
      {"<c-slot name=\"\"/>", "Tag '<c-slot>' static 'name' must have a non-empty value.", "name=\"\""},
      {"<div c-bind=\"<b>x</b>\"/>",
       "'c-bind' must be an expression that resolves to a mapping; template values are not allowed.",
       "c-bind=\"<b>x</b>\""},
      {"<c-element c-is=\"<b>x</b>\"/>",
       "'c-is' on '<c-element>' must be an expression; template values are not allowed.", "c-is=\"<b>x</b>\""},
      {"<c-slot c-required=\"<br>\"/>",
       "'c-required' on '<c-slot>' must be an expression; template values are not allowed.", "c-required=\"<br>\""},
  };
  for (const ExpectedError& e : cases) expect_error(e);
  // 'c-else' takes no value, and an ordinary static attribute may be empty. The empty 'IS' passes
  // on c-component because it is not 'is' there; the spread is what meets the required group.
  expect_builds({"<div c-if=\"a\"/><div c-else/>", "<c-component IS=\"\" c-bind=\"p\"/>", "<div title=\"\"/>"});
}

// Tag and attribute forms make up the same chains: a p with 'c-else' is judged, and named in the
// message, as c-else.
TEST(TagValidation, ControlFlowChains) {
  // Text, an HTML comment or an expression between two links breaks the chain. The three outcomes
  // differ: nothing before the link, other content before it, or a preceding tag that cannot lead
  // to it, which is then named. A c-for tag can be followed by an empty branch but not by an else
  // branch, and c-if the other way round.
  const ExpectedError cases[] = {
      {"<c-else/>", "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. No previous tag found.", "<c-else/>"},
      {"<p>x<c-else/></p>", "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. Found other content in between.",
       "<c-else/>"},
      {"<c-if cond=\"a\"/>x<c-else/>",
       "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. Found other content in between.", "<c-else/>"},
      {"<c-if cond=\"a\"/><!-- c --><c-else/>",
       "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. Found other content in between.", "<c-else/>"},
      {"<c-if cond=\"a\"/>{{ b }}<c-elif cond=\"c\"/>",
       "Tag '<c-elif>' must follow one of: <c-if>, <c-elif>. Found other content in between.", "<c-elif cond=\"c\"/>"},
      {"<c-if cond=\"a\"/><c-empty/>", "Tag '<c-empty>' must follow one of: <c-for>. Found '<c-if>' instead.",
       "<c-empty/>"},
      {"<div/><c-elif cond=\"x\"/>", "Tag '<c-elif>' must follow one of: <c-if>, <c-elif>. Found '<div>' instead.",
       "<c-elif cond=\"x\"/>"},
      {"<c-for each=\"x in xs\"></c-for><p c-else></p>",
       "Tag '<c-else>' must follow one of: <c-if>, <c-elif>. Found '<c-for>' instead.", "<p c-else>"},
  };
  for (const ExpectedError& e : cases) expect_error(e);
  // Whitespace and template comments do not break a chain, and the ideographic space, bytes E3 80
  // 80, counts as whitespace. The third text passes from attribute to tag form and back within one
  // chain.
  expect_builds({"<c-if cond=\"a\"/> \n\t{# c #}\xE3\x80\x80<c-else/>",
                 "<div c-if=\"a\"></div><p c-else></p>",
                 "<p c-if=\"a\"/><c-elif cond=\"b\"/><li c-elif=\"c\"/><c-else/>",
                 "<c-for each=\"x in xs\"></c-for><c-empty>none</c-empty>",
                 "<ul c-for=\"x in xs\"></ul>\n<p c-empty/>"});
}

// Slots are collected from every depth into one list on the template, in the order of their start
// tags, so 'outer' comes before the 'inner' it contains.
TEST(TagValidation, SlotDeclarationsClimbToTheTemplate) {
  auto result = build(
      "<c-slot name=\"outer\"><c-slot name=\"inner\"/></c-slot><div><c-slot/><c-slot name=\"footer\" required/>"
      "</div><c-slot name=\"x\" c-required=\"flag\"/><c-slot c-name=\"n\"/><c-slot name=\"a\" c-bind=\"s\"/>"
      "<c-slot c-bind=\"s\" name=\"b\" required/>");
  // Must come before the result is dereferenced below, and the rendered error explains a failure.
  ASSERT_TRUE(result.has_value()) << result.error().rendered();
  std::string found;
  // The required flag has three states. It is absent when the source cannot settle it, as for 'x',
  // whose 'c-required' is an expression.
  for (const StaticNamedSlot& slot : result->slots)
    found += slot.token.content + "=" + (slot.required ? (*slot.required ? "true" : "false") : "absent") + " ";
  // Eight slots are written and six are listed. The one with 'c-name' has no static name, and 'a'
  // drops out because a spread follows its name. For 'b' the spread comes first, so the name and
  // the flag after it still hold.
  EXPECT_EQ(found, "outer=false inner=false default=false footer=true x=absent b=true ");
  // An unnamed slot is named at its start tag; a named one at its value.
  EXPECT_EQ(result->slots[2].token, (Token{"default", 57, 66, {1, 58}}));
  // Offsets are bytes from 0 and columns count from 1. Here eight bytes of tag and space and six
  // of name=" put the value at 14. The unnamed slot starts at 57, after the 21, 22, 9 and 5 bytes
  // of the tags before it.
  EXPECT_EQ(result->slots[0].token, (Token{"outer", 14, 19, {1, 15}}));
}

TEST(TagValidation, NodesBringTheirFindingsToTheirParent) {
  auto result = build("<div c-title=\"a\">{# c #}<p c-x=\"b # n\">{{ c }}</p></div>{{ d }}");
  ASSERT_TRUE(result.has_value()) << result.error().rendered();
  // A node gives its body's variables before those of its own attributes: the p brings c then b,
  // the div adds a, and the later expression adds d.
  EXPECT_EQ(contents(result->used_variables), "c b a d");
  // The template comment comes first because comments between elements go straight to the
  // template; the one inside the attribute's expression arrives with its node.
  EXPECT_EQ(contents(result->comments), "{# c #} # n");
}

TEST(TagValidation, DeepNestingAndLongChainsUseNoDeepStack) {
  constexpr int kDepth = 10000;
  // 256 << 10 is 262,144 bytes, about 26 for each of the 10,000 levels, too little for a call
  // frame per level. The results are locals of this lambda, so destroying the trees has to fit as
  // well.
  tolvo_test::run_with_stack(256 << 10, [&] {
    // Conditionals nested 10,000 deep around one expression. (Each node
    // lists what its whole body reads, so conditions here read nothing.)
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += "<c-if cond=\"1\">";
    text += "{{ b }}";
    for (int i = 0; i < kDepth; ++i) text += "</c-if>";
    auto nested = build(text);
    ASSERT_TRUE(nested.has_value()) << nested.error().message();
    // The variable is read at the innermost level, so it must be handed up through every
    // conditional and still appear just once.
    EXPECT_EQ(contents(nested->used_variables), "b");

    // Loops with distinct names nested as deep, the innermost shadowing the
    // outermost: refused at the innermost target.
    text.clear();
    // Each loop introduces its own name, v0 to v9999, so no shadowing occurs until the extra loop
    // reuses v0.
    for (int i = 0; i < kDepth; ++i) text += "<c-for each=\"v" + std::to_string(i) + " in 1\">";
    text += "<c-for each=\"v0 in 2\"></c-for>";
    for (int i = 0; i < kDepth; ++i) text += "</c-for>";
    auto shadowed = build(text);
    ASSERT_FALSE(shadowed.has_value());
    EXPECT_EQ(shadowed.error().message(),
              "Cannot define variable 'v0' in tag '<c-for>' - variable name is already taken. Variable shadowing is "
              "not allowed, use a different name.");
    // The outermost clause reads 'v0 in 1', so this search can only find the innermost one, and
    // the error must stand at its target.
    EXPECT_EQ(shadowed.error().report().start, text.find("v0 in 2"));

    // Fills inside control flow inside a component, nested deep.
    text = "<c-card>";
    // Conditionals between a component and its fill are transparent: the fill still belongs to
    // c-card.
    for (int i = 0; i < kDepth; ++i) text += "<c-if cond=\"1\">";
    text += "<c-fill name=\"s\"></c-fill>";
    for (int i = 0; i < kDepth; ++i) text += "</c-if>";
    text += "</c-card>";
    auto fills = build(text);
    ASSERT_TRUE(fills.has_value()) << fills.error().message();
    // The flag has to climb from the fill through all the conditionals to the outermost node, the
    // only element of the template.
    EXPECT_TRUE(std::get<NodeWithBody>(fills->elements[0].as_node().value).contains_fills);

    // A chain of 10,000 links.
    text = "<c-if cond=\"a\"/>";
    // These links are siblings, so the test is one of length and not of depth. The space before
    // each is whitespace, which keeps the chain whole.
    for (int i = 0; i < kDepth; ++i) text += " <c-elif cond=\"b\"/>";
    text += "<c-else/>";
    EXPECT_TRUE(build(text).has_value());
  });
}

}  // namespace
