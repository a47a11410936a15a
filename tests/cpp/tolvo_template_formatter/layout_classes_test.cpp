// Layout classes of tags, item layouts with control chains, and gap kinds.
#include "tolvo_template_formatter/layout_classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "test_support/small_stack.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tf::ControlTagKind;
using tf::GapKind;
using tf::ItemLayout;
using tf::LayoutClass;
using tf::SideClass;

tp::Template parse(std::string_view source) {
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  EXPECT_TRUE(parsed.has_value()) << source;
  return parsed ? std::move(*parsed) : tp::Template();
}

// The layouts of the top-level body of `source`.
std::vector<ItemLayout> root_layouts(std::string_view source) {
  return tf::compute_item_layouts(parse(source).elements, std::nullopt);
}

// The layouts of the body of the first (top-level) element of `source`.
std::vector<ItemLayout> first_body_layouts(std::string_view source) {
  const tp::Template tree = parse(source);
  if (tree.elements.empty()) return {};
  const auto& node = tree.elements.front().as_node();
  const auto& with_body = std::get<tp::NodeWithBody>(node.value);
  return tf::compute_item_layouts(with_body.body.elements, std::string_view(with_body.start_tag.name.content));
}

constexpr ItemLayout kInlineItem{false, SideClass::Inline, SideClass::Inline, ControlTagKind::None};
constexpr ItemLayout kBlockItem{false, SideClass::Block, SideClass::Block, ControlTagKind::None};
constexpr ItemLayout kTransparentText{false, SideClass::None, SideClass::Block, ControlTagKind::None};

TEST(ClassifyLayoutTag, ControlAndRawNamesAreExactHtmlNamesFoldCase) {
  const struct {
    const char* name;
    LayoutClass expected;
  } cases[] = {
      {"PRE", LayoutClass::Verbatim},   {"c-raw", LayoutClass::Verbatim}, {"TextArea", LayoutClass::Verbatim},
      {"c-RAW", LayoutClass::Inline},   {"c-MyComp", LayoutClass::Inline}, {"span", LayoutClass::Inline},
      {"DIV", LayoutClass::Block},      {"OPTGROUP", LayoutClass::Block}, {"select", LayoutClass::Block},
      {"c-fill", LayoutClass::Block},   {"c-else", LayoutClass::Block},   {"C-IF", LayoutClass::Inline},
      {"FigCaption", LayoutClass::Block}, {"option", LayoutClass::Inline}, {"", LayoutClass::Inline},
      {"blockquotes", LayoutClass::Inline},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::classify_layout_tag(c.name), c.expected) << c.name;
}

// The 50 block-level names are found whole, case folded over their length.
TEST(ClassifyLayoutTag, BlockListNamesFoldCaseAcrossTheirLength) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view name;
    bool expected;
  } cases[] = {
      {"p"sv, true},           {"P"sv, true},           {"h6"sv, true},          {"ul"sv, true},
      {"address"sv, true},     {"Fieldset"sv, true},    {"BLOCKQUOTE"sv, true},  {"figCaption"sv, true},
      {"h7"sv, false},         {"d"sv, false},          {"divs"sv, false},       {"figcaptio"sv, false},
      {"blockquot"sv, false},  {"figcaptions"sv, false}, {"blockquote "sv, false}, {"fieldset0"sv, false},
      {"Nav"sv, true},         {"MAIN"sv, true},        {"hEaDeR"sv, true},      {"ArTiClE"sv, true},
      // A zero byte is a character of the name, not its end.
      {"p\0"sv, false},        {"figcapti\0n"sv, false}, {"\0"sv, false},      {""sv, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tf::classify_layout_tag(c.name), c.expected ? tf::LayoutClass::Block : tf::LayoutClass::Inline)
        << c.name.size() << c.name;
  }
}

TEST(ClassifyControlTag, LowerCaseNamesOnly) {
  const struct {
    const char* name;
    ControlTagKind expected;
  } cases[] = {
      {"c-if", ControlTagKind::If},     {"c-elif", ControlTagKind::Elif}, {"c-else", ControlTagKind::Else},
      {"c-for", ControlTagKind::For},   {"c-empty", ControlTagKind::Empty}, {"C-IF", ControlTagKind::None},
      {"c-fill", ControlTagKind::None}, {"c-iff", ControlTagKind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::classify_control_tag(c.name), c.expected) << c.name;
}

TEST(ComputeItemLayouts, ControlChains) {
  const ItemLayout if_block{true, SideClass::Block, SideClass::Block, ControlTagKind::If};
  const ItemLayout else_block{true, SideClass::Block, SideClass::Block, ControlTagKind::Else};
  const ItemLayout if_inline{true, SideClass::Inline, SideClass::Inline, ControlTagKind::If};
  const struct {
    const char* source;
    std::vector<ItemLayout> expected;
  } cases[] = {
      // A complete chain of block-level children is block-level.
      {R"(<c-if cond="a"><div></div></c-if><c-else><p></p></c-else>)", {if_block, else_block}},
      // Without an else branch the chain may render nothing.
      {R"(<c-if cond="a"><div></div></c-if>)", {if_inline}},
      {R"(<c-if cond="a"><div></div></c-if><c-elif cond="b"><p></p></c-elif>)",
       {if_inline, {true, SideClass::Inline, SideClass::Inline, ControlTagKind::Elif}}},
      {R"(<c-if cond="a"><div></div></c-if><c-elif cond="b"><p></p></c-elif><c-else><p></p></c-else>)",
       {if_block, {true, SideClass::Block, SideClass::Block, ControlTagKind::Elif}, else_block}},
      // Chains by control attributes.
      {R"(<div c-if="a">x</div><p c-else>y</p>)",
       {{false, SideClass::Block, SideClass::Block, ControlTagKind::If},
        {false, SideClass::Block, SideClass::Block, ControlTagKind::Else}}},
      {R"(<div c-if="a">x</div>)", {{false, SideClass::Inline, SideClass::Inline, ControlTagKind::If}}},
      // A loop chain across whitespace; the whitespace text stays transparent.
      {R"(<c-for each="x in y">a</c-for> <c-empty>b</c-empty>)",
       {{true, SideClass::Inline, SideClass::Inline, ControlTagKind::For},
        kTransparentText,
        {true, SideClass::Inline, SideClass::Inline, ControlTagKind::Empty}}},
      {R"(<c-for each="x in y"><li></li></c-for> <c-empty><p>b</p></c-empty>)",
       {{true, SideClass::Block, SideClass::Block, ControlTagKind::For},
        kTransparentText,
        {true, SideClass::Block, SideClass::Block, ControlTagKind::Empty}}},
      {R"(<c-for each="x in y"><li></li></c-for>)",
       {{true, SideClass::Inline, SideClass::Inline, ControlTagKind::For}}},
      // Control tags are transparent: an inner complete chain makes the outer
      // branch block-level.
      {R"(<c-if cond="a"><c-for each="x in y"><p></p></c-for><c-empty><p></p></c-empty></c-if>)"
       R"(<c-else><div></div></c-else>)",
       {if_block, else_block}},
      // A body of whitespace gives no side to look at.
      {R"(<c-if cond="a"> </c-if><c-else><p></p></c-else>)",
       {{true, SideClass::Inline, SideClass::Inline, ControlTagKind::If},
        {true, SideClass::Inline, SideClass::Inline, ControlTagKind::Else}}},
      // The first branch attribute gives the kind, whatever comes before it,
      // and a loop beside it leaves the chain's leading side open.
      {R"(<div c-for="x in y" c-if="a">x</div><p c-else>y</p>)",
       {{false, SideClass::Inline, SideClass::Inline, ControlTagKind::If},
        {false, SideClass::Inline, SideClass::Inline, ControlTagKind::Else}}},
      // Upper-case directive keys are plain attributes.
      {R"(<div C-IF="a"></div>)", {kBlockItem}},
      {R"(<div C-FOR="x in y"></div>)", {kBlockItem}},
  };
  for (const auto& c : cases) EXPECT_EQ(root_layouts(c.source), c.expected) << c.source;
}

TEST(ComputeItemLayouts, TextsExpressionsAndElements) {
  EXPECT_EQ(root_layouts("<!DOCTYPE html>"), (std::vector<ItemLayout>{kBlockItem}));
  EXPECT_EQ(first_body_layouts("<div><!DOCTYPE html></div>"), (std::vector<ItemLayout>{kInlineItem}));
  EXPECT_EQ(root_layouts("<!-- note -->"), (std::vector<ItemLayout>{kTransparentText}));
  EXPECT_EQ(root_layouts("a"), (std::vector<ItemLayout>{kInlineItem}));
  EXPECT_EQ(root_layouts("{{ x }}"), (std::vector<ItemLayout>{kInlineItem}));
  EXPECT_EQ(root_layouts("<span></span><img/><c-card/>"),
            (std::vector<ItemLayout>{kInlineItem, kInlineItem, kInlineItem}));
  EXPECT_EQ(root_layouts("<P></P><hr/>"), (std::vector<ItemLayout>{kBlockItem, kBlockItem}));
  // Options are block-level only directly inside a select or an optgroup.
  EXPECT_EQ(first_body_layouts("<select><option>a</option><optgroup></optgroup></select>"),
            (std::vector<ItemLayout>{kBlockItem, kBlockItem}));
  EXPECT_EQ(first_body_layouts("<OptGroup><OPTION>a</OPTION></OptGroup>"), (std::vector<ItemLayout>{kBlockItem}));
  EXPECT_EQ(first_body_layouts("<div><option>a</option></div>"), (std::vector<ItemLayout>{kInlineItem}));
  // Only a select holds block-level optgroups, and neither holds a select.
  EXPECT_EQ(first_body_layouts("<optgroup><optgroup></optgroup><select></select></optgroup>"),
            (std::vector<ItemLayout>{kInlineItem, kInlineItem}));
  EXPECT_EQ(first_body_layouts("<SELECT><select></select></SELECT>"), (std::vector<ItemLayout>{kInlineItem}));
}

TEST(ComputeItemLayouts, DeepControlNestingUsesNoCallStack) {
  constexpr int kDepth = 20000;
  std::string source;
  for (int i = 0; i < kDepth; ++i) source += R"(<c-if cond="a">)";
  source += "<div></div>";
  for (int i = 0; i < kDepth; ++i) source += "</c-if>";
  const tp::Template tree = parse(source);
  std::vector<ItemLayout> layouts;
  tolvo_test::run_with_stack(64 * 1024, [&] { layouts = tf::compute_item_layouts(tree.elements, std::nullopt); });
  // Every level is an incomplete chain, so the outermost flows inline.
  EXPECT_EQ(layouts, (std::vector<ItemLayout>{{true, SideClass::Inline, SideClass::Inline, ControlTagKind::If}}));
}

// Every body of `elements` and below, in document order, with its parent's
// name: what a walk that lays out every body hands to `compute_item_layouts`.
void each_body(const tp::SharedList<tp::TemplateElement>& elements, std::optional<std::string_view> parent,
               const std::function<void(const tp::SharedList<tp::TemplateElement>&, std::optional<std::string_view>)>& f) {
  f(elements, parent);
  for (const tp::TemplateElement& element : elements) {
    const auto* node = element.node();
    const auto* with_body = node != nullptr ? std::get_if<tp::NodeWithBody>(&node->value) : nullptr;
    if (with_body != nullptr) each_body(with_body->body.elements, with_body->start_tag.name.content, f);
  }
}

TEST(ComputeItemLayouts, ACacheSharedByTheBodiesOfOneTemplateChangesNoLayout) {
  // Chains complete and not, loops with and without c-empty, control tags
  // inside elements inside control tags, and an if that also loops.
  const tp::Template tree = parse(
      "<c-if cond=\"a\"><c-for each=\"x in y\"><div><c-if cond=\"b\">t</c-if><c-else><p></p></c-else></div>"
      "</c-for><c-empty><span></span></c-empty></c-if><c-elif cond=\"c\"><c-if cond=\"d\"><hr/></c-if></c-elif>"
      "<c-for each=\"z in w\"><c-if cond=\"e\"><li>z</li></c-if></c-for>"
      "<div c-if=\"f\" c-for=\"q in r\"><c-if cond=\"g\"><c-if cond=\"h\">deep</c-if></c-if></div>");
  // The second cache's walk writes every body into one list, whose earlier
  // layouts must not show through.
  tf::ControlLayoutCache cache;
  tf::ControlLayoutCache into_cache;
  std::vector<ItemLayout> into;
  size_t bodies = 0;
  each_body(tree.elements, std::nullopt, [&](const auto& body, std::optional<std::string_view> parent) {
    ++bodies;
    const std::vector<ItemLayout> alone = tf::compute_item_layouts(body, parent);
    EXPECT_EQ(tf::compute_item_layouts(body, parent, &cache), alone);
    tf::compute_item_layouts(body, parent, into_cache, into);
    EXPECT_EQ(into, alone);
  });
  EXPECT_EQ(bodies, 17u);
}

TEST(ComputeItemLayouts, ACacheOfManyControlTagsFindsEachAgain) {
  // Enough control tags, nested and side by side, for the cache to grow
  // several times while it holds layouts of differing shapes.
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += i % 3 == 0   ? "<c-if cond=\"a\"><c-for each=\"x in y\"><p>t</p></c-for></c-if>"
            : i % 3 == 1 ? "<c-for each=\"x in y\"><c-if cond=\"b\">t</c-if></c-for><c-empty><hr/></c-empty>"
                         : "<div><c-if cond=\"c\"><span>s</span></c-if><c-else><div></div></c-else></div>";
  }
  const tp::Template tree = parse(text);
  tf::ControlLayoutCache cache;
  size_t bodies = 0;
  // Twice: the second walk reads every control tag's layout from the cache.
  for (int round = 0; round < 2; ++round) {
    each_body(tree.elements, std::nullopt, [&](const auto& body, std::optional<std::string_view> parent) {
      ++bodies;
      EXPECT_EQ(tf::compute_item_layouts(body, parent, &cache), tf::compute_item_layouts(body, parent));
    });
  }
  // The top level, and per three groups the bodies of if, for, p; for, if,
  // empty; div, if, span, else, div.
  EXPECT_EQ(bodies, 2u * (1 + 100 * 11));
}

TEST(GapKind, Table) {
  const struct {
    LayoutClass parent;
    SideClass before;
    SideClass after;
    bool empty;
    GapKind expected;
  } cases[] = {
      {LayoutClass::Inline, SideClass::Block, SideClass::Block, false, GapKind::Flow},
      {LayoutClass::Verbatim, SideClass::Block, SideClass::Block, false, GapKind::Verbatim},
      // Root, nothing before: an empty leading gap never breaks.
      {LayoutClass::Root, SideClass::None, SideClass::Block, true, GapKind::Flow},
      {LayoutClass::Root, SideClass::None, SideClass::Block, false, GapKind::Break},
      {LayoutClass::Root, SideClass::None, SideClass::Inline, false, GapKind::Flow},
      // Root, nothing after.
      {LayoutClass::Root, SideClass::Block, SideClass::None, false, GapKind::Break},
      {LayoutClass::Root, SideClass::Block, SideClass::None, true, GapKind::Flow},
      {LayoutClass::Root, SideClass::EmptyControl, SideClass::None, false, GapKind::Flow},
      // Root, both sides.
      {LayoutClass::Root, SideClass::Block, SideClass::Block, true, GapKind::Break},
      {LayoutClass::Root, SideClass::Block, SideClass::Inline, false, GapKind::Flow},
      // Block parent: emptiness never matters.
      {LayoutClass::Block, SideClass::None, SideClass::Block, true, GapKind::Break},
      {LayoutClass::Block, SideClass::None, SideClass::None, false, GapKind::Flow},
      {LayoutClass::Block, SideClass::Block, SideClass::None, true, GapKind::Break},
      {LayoutClass::Block, SideClass::Inline, SideClass::None, false, GapKind::Flow},
      {LayoutClass::Block, SideClass::Block, SideClass::Block, true, GapKind::Break},
      {LayoutClass::Block, SideClass::Block, SideClass::EmptyControl, false, GapKind::Flow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tf::gap_kind(c.parent, c.before, c.after, c.empty), c.expected)
        << static_cast<int>(c.parent) << " " << static_cast<int>(c.before) << " " << static_cast<int>(c.after) << " "
        << c.empty;
  }
}

TEST(GapKind, GapsMayBreakExactlyWhereSomeGapBreaks) {
  const LayoutClass parents[] = {LayoutClass::Root, LayoutClass::Block, LayoutClass::Inline, LayoutClass::Verbatim};
  const SideClass sides[] = {SideClass::Block, SideClass::Inline, SideClass::EmptyControl, SideClass::None};
  for (const LayoutClass parent : parents) {
    bool some_break = false;
    for (const SideClass before : sides) {
      for (const SideClass after : sides) {
        for (const bool empty : {false, true}) some_break |= tf::gap_kind(parent, before, after, empty) == GapKind::Break;
      }
    }
    EXPECT_EQ(tf::gaps_may_break(parent), some_break) << static_cast<int>(parent);
  }
}

}  // namespace
