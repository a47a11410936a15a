// Layout records of parsed start tags and the span checks behind them.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_template_formatter/start_tag_layout.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// The whole page is its own local text and base keeps its default, so parsed offsets are expected
// back unchanged.
tf::PlanScope document(const std::string& source) {
  tf::PlanScope scope;
  scope.source = source;
  scope.local_source = source;
  return scope;
}

// The first element of `source`, which must be a node.
tp::Node first_node(const std::string& source) {
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::Python);
  EXPECT_TRUE(parsed.has_value()) << source;
  // The failed expectation does not stop the test, so an empty node is returned here instead of
  // reading a missing tree.
  if (!parsed) return {};
  return parsed->elements.at(0).as_node();
}

// A failure is returned as text too, so a table case compares one string whether the layout
// succeeds or not.
std::string layout_text(const std::string& source, uint64_t column = 0) {
  auto layout = tf::start_tag_layout(document(source), first_node(source), column);
  if (!layout) return "failure: " + layout.error().message;
  tf::SourceInventory inventory;
  inventory.start_tags.push_back(std::move(*layout));
  return tf::source_inventory_debug(inventory);
}

// The column is the caller's 4, although these tags stand at offset 0. Value spans include the
// quotes: class="a" at 7..16 has its value at 13..16. An empty body spans from the end of the
// start tag through the end tag, 5..11 for "<div></div>", while a single space between the tags is
// enough to leave it out.
TEST(StartTagLayout, RecordsTheTagItsItemsAndItsDelimiter) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"<br/>", "start_tag 0..5 name 1..3 delimiter 3..5 column 4\n"},
      {"<br>", "start_tag 0..4 name 1..3 delimiter 3..4 column 4\n"},
      {"<div></div>", "start_tag 0..5 name 1..4 delimiter 4..5 column 4 empty_body 5..11\n"},
      {"<div> </div>", "start_tag 0..5 name 1..4 delimiter 4..5 column 4\n"},
      {"<input disabled>", "start_tag 0..16 name 1..6 delimiter 15..16 column 4\n  attribute 7..15 key 7..15\n"},
      {"<div   class=\"a\"   >x</div>",
       "start_tag 0..20 name 1..4 delimiter 19..20 column 4\n  attribute 7..16 key 7..12 value 13..16\n"},
      {"<div {# c #} class=\"a\">x</div>",
       "start_tag 0..23 name 1..4 delimiter 22..23 column 4\n  comment 5..12\n"
       "  attribute 13..22 key 13..18 value 19..22\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(layout_text(c.source, 4), c.expected) << c.source;
}

TEST(StartTagLayout, NestedScopeRecordsAbsoluteOffsets) {
  // The tag parsed from a value found at offset 7 of the page.
  const std::string page = "<x v=\"<p a=1>b</p>\">";
  const std::string local = "<p a=1>b</p>";
  tf::PlanScope scope = document(page);
  scope.local_source = local;
  // Six bytes, <x v=", come before the value, so each local offset grows by 6: the key "a" at 3..4
  // is recorded as 9..10 and the value "1" at 5..6 as 11..12.
  scope.base = 6;
  ASSERT_EQ(page.substr(6, local.size()), local);
  auto layout = tf::start_tag_layout(scope, first_node(local), 8);
  ASSERT_TRUE(layout.has_value()) << layout.error().message;
  EXPECT_EQ(layout->tag_start, 6u);
  EXPECT_EQ(layout->delimiter_end, 13u);
  ASSERT_EQ(layout->items.size(), 1u);
  EXPECT_EQ(layout->items[0], (tf::StartTagItem{1, 11, 12, 9, 12, 9, 10}));
}

TEST(StartTagLayout, SpansThatDisagreeWithTheSourceFail) {
  const std::string source = "<div class=\"a\">x</div>";
  const tp::Node node = first_node(source);
  // Takes the node by value, so each case alters a copy. If the layout unexpectedly succeeds, a
  // default failure is returned and the caller's message check fails as well.
  auto failure = [&](tp::Node changed) {
    auto layout = tf::start_tag_layout(document(source), changed, 0);
    EXPECT_FALSE(layout.has_value());
    if (layout) return tf::TemplateFormatFailure{};
    EXPECT_EQ(layout.error().kind, tf::TemplateFormatErrorKind::SourceSpan);
    return layout.error();
  };
  {
    tp::Node flipped = node;
    // The flag makes the expected delimiter "/>", two bytes counted back from the tag end at 15.
    // Bytes 13..15 hold a quote and ">", hence the mismatch and the reported range.
    std::get<tp::NodeWithBody>(flipped.value).start_tag.is_self_closing = true;
    auto f = failure(flipped);
    EXPECT_EQ(f.message, "start tag delimiter does not match its parser flag");
    EXPECT_EQ(f.range, (std::pair<uint64_t, uint64_t>{13, 15}));
  }
  {
    tp::Node moved = node;
    // The same length as "div", so the span 1..4 still fits and the spelling alone gives the
    // mismatch away.
    std::get<tp::NodeWithBody>(moved.value).start_tag.name.content = "dvi";
    auto f = failure(moved);
    EXPECT_EQ(f.message, "start tag name span does not match its source content");
    EXPECT_EQ(f.range, (std::pair<uint64_t, uint64_t>{1, 4}));
  }
}

TEST(CheckStartTagSpans, OrderAndWhitespaceBetweenItems) {
  const std::string s = "<div a=1 b=2 >";
  const tf::StartTagItem a{1, 7, 8, 5, 8, 5, 6};
  const tf::StartTagItem b{1, 11, 12, 9, 12, 9, 10};
  const tf::StartTagItem overlapping{1, 9, 10, 7, 10, 7, 8};
  // The tag is fixed at 0..14 with its name at 1..4; cases vary the items and the delimiter start.
  // The range is read without a test, so each failure here must carry one.
  auto check = [&](std::vector<tf::StartTagItem> items, uint64_t delimiter_start) {
    auto r = tf::check_start_tag_spans(s, 0, 14, 1, 4, delimiter_start, items);
    return r ? std::string("ok")
             : r.error().message + " " + std::to_string(r.error().range->first) + ".." +
                   std::to_string(r.error().range->second);
  };
  // The gaps 4..5, 8..9 and 12..13 are single spaces, so the spans account for all other bytes of
  // the tag.
  EXPECT_EQ(check({a, b}, 13), "ok");
  // The second item starts at 7, before the first ends at 8, and it is the later item that is
  // reported.
  EXPECT_EQ(check({a, overlapping}, 13), "start tag items overlap or are out of order 7..10");
  // The last item may not run past the delimiter either: it ends at 8, the delimiter starts at 7.
  EXPECT_EQ(check({a}, 7), "start tag items overlap or are out of order 5..8");
  // Leaving out an item exposes its source text: "a=1" lies between the name end at 4 and the next
  // item at 9.
  EXPECT_EQ(check({b}, 13), "start tag item gap contains non-whitespace source 4..9");
  EXPECT_EQ(check({a}, 13), "start tag delimiter gap contains non-whitespace source 8..13");
  // A delimiter at 3 would start inside the name, which ends at 4; here the whole tag is reported,
  // not one gap or item.
  EXPECT_EQ(check({}, 3), "start tag child span lies outside its tag 0..14");
}

}  // namespace
