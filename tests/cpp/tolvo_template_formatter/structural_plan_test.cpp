// The structural plan of one pass over parsed templates, read as the plan's
// debug text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "body_walk_support.h"
#include "tolvo_template_formatter/body_items.h"
#include "test_support/small_stack.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_formatter/structural_plan.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tolvo_test::nested;

struct Planned {
  std::string debug;  // the plan's debug text, or "failure: " and the message
  std::optional<tf::TemplateFormatFailure> failure;
  tf::SourceInventory inventory;
};

// The inventory of one pass over `parsed`, built from `source`.
Planned plan_parsed(const std::string& source, const tp::Template& parsed) {
  Planned out;
  auto inventory = tf::build_source_inventory(source, parsed);
  if (!inventory) {
    out.failure = inventory.error();
    out.debug = "failure: " + inventory.error().message;
    return out;
  }
  out.inventory = std::move(*inventory);
  // Only the records of the plan; comment rows are checked where they matter.
  tf::SourceInventory records = out.inventory;
  records.comments = tf::CommentMap{};
  out.debug = tf::source_inventory_debug(records);
  return out;
}

Planned plan(const std::string& source) {
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::Python);
  if (!parsed) return {"parse failure: " + parsed.error().message(), std::nullopt, {}};
  return plan_parsed(source, *parsed);
}

// The line-break, replacement and verbatim lines of the plan's debug text.
std::string edits(const std::string& source) {
  const Planned planned = plan(source);
  if (planned.failure) return planned.debug;
  std::string out;
  size_t at = 0;
  while (at < planned.debug.size()) {
    size_t end = planned.debug.find('\n', at) + 1;
    std::string_view line(planned.debug.data() + at, end - at);
    if (line.starts_with("line_break") || line.starts_with("replacement") || line.starts_with("verbatim"))
      out.append(line);
    at = end;
  }
  return out;
}

TEST(StructuralWhitespace, EveryLengthAndEveryPosition) {
  // The check reads sixteen, eight and four bytes at a time with overlapping
  // last reads: one foreign byte anywhere in a text of any length must show.
  // The text sits inside a larger buffer whose other bytes are not blank, so
  // a read past either end would be seen too.
  const std::string blanks = " \n\t\r\f";
  const std::string foreign = std::string("x\v\0", 3) + "\x85\xa0";
  for (size_t size = 0; size <= 40; ++size) {
    std::string buffer(size + 32, 'x');
    for (size_t i = 0; i < size; ++i) buffer[16 + i] = blanks[i % blanks.size()];
    const std::string_view text(buffer.data() + 16, size);
    EXPECT_TRUE(tf::is_structural_whitespace(text)) << size;
    for (size_t at = 0; at < size; ++at) {
      for (const char c : foreign) {
        const char kept = buffer[16 + at];
        buffer[16 + at] = c;
        EXPECT_FALSE(tf::is_structural_whitespace(text)) << size << " at " << at << " byte " << int(c);
        buffer[16 + at] = kept;
      }
    }
  }
  // Every blank alone, as most gaps between items are.
  for (const char c : blanks) EXPECT_TRUE(tf::is_structural_whitespace(std::string_view(&c, 1))) << int(c);
}

TEST(StructuralPlan, LineBreaksFollowTheLayoutClasses) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"", ""},
      // Block child of a block parent: both gaps of the div break; the top
      // level's empty edge gaps do not.
      {"<div><p>a</p></div>", "line_break 5..5 indent 2\nline_break 13..13 indent 0\n"},
      // An indented first element: its leading gap breaks at its own column.
      {"  <div>\n<p>a</p></div>", "line_break 0..2 indent 2\nline_break 7..8 indent 4\nline_break 16..16 indent 2\n"},
      {"<span><b>a</b></span>", ""},
      {"<div>a <p>b</p></div>", ""},  // text beside a block
      {"<div>   </div>", ""},          // whitespace-only body
  };
  for (const auto& c : cases) EXPECT_EQ(edits(c.source), c.expected) << c.source;
}

TEST(StructuralPlan, ExpressionsAreFormattedWithinTheirLine) {
  EXPECT_EQ(edits("{{x}}"), "replacement 0..5 \"{{ x }}\"\n");
  // At column 90 with 10 characters after it, the expression gets width 0.
  const std::string wide = std::string(90, 'a') + "{{ [aaaa, bbbb] }}" + std::string(10, 'b');
  const Planned planned = plan(wide);
  ASSERT_FALSE(planned.failure) << planned.debug;
  ASSERT_EQ(planned.inventory.replacements.size(), 1u);
  const std::string at = std::string(92, ' ');
  EXPECT_EQ(planned.inventory.replacements[0],
            (tf::Replacement{"{{\n" + at + "[\n" + at + "  aaaa,\n" + at + "  bbbb,\n" + at + "]\n" +
                                 std::string(90, ' ') + "}}",
                             90, 108}));
  // Written right after its parent's start tag, an expression takes the
  // parent's column.
  EXPECT_EQ(edits("<p>{{ [aaaa,   bbbb] }}</p>"), "replacement 3..23 \"{{ [aaaa, bbbb] }}\"\n");
  // Suppressed: inside "fmt: off", the target of "fmt: skip", or in a
  // verbatim body.
  EXPECT_EQ(edits("{# fmt: off #}\n{{x}}\n{# fmt: on #}"), "");
  EXPECT_EQ(edits("{# fmt: skip #}\n{{x}}"), "");
  EXPECT_EQ(edits("<pre>  {{x}}  </pre>"), "verbatim \"  {{x}}  \"\n");
}

TEST(StructuralPlan, StartTagsAndTemplateAttributeValues) {
  const Planned nested = plan("<c-comp c-label=\"  <>{{ a }}</>  \"/>");
  ASSERT_FALSE(nested.failure) << nested.debug;
  EXPECT_EQ(nested.debug,
            "start_tag 0..36 name 1..7 delimiter 34..36 column 0\n"
            "  attribute 8..34 key 8..15 value 16..34\n"
            "replacement 21..28 \"{{ a }}\"\n");
  // A fragment value's root body: children at the tag's column + 4, the
  // closing gap at + 2.
  EXPECT_EQ(edits("<c-comp c-label=\"<> <p>a</p> </>\"/>"), "line_break 19..20 indent 4\nline_break 28..29 indent 2\n");
  // A start tag inside `pre` is checked but not recorded.
  const Planned pre = plan("<pre><b>x</b></pre>");
  ASSERT_FALSE(pre.failure) << pre.debug;
  EXPECT_EQ(pre.inventory.start_tags.size(), 1u);
  EXPECT_EQ(pre.inventory.start_tags[0].name_end, 4u);
}

// The column each start tag of `source` is laid out from, by its name, in
// plan order.
std::vector<std::pair<std::string, uint64_t>> tag_columns(const std::string& source) {
  const Planned planned = plan(source);
  EXPECT_FALSE(planned.failure) << planned.debug;
  std::vector<std::pair<std::string, uint64_t>> out;
  for (const tf::StartTagLayout& tag : planned.inventory.start_tags)
    out.emplace_back(source.substr(tag.name_start, tag.name_end - tag.name_start), tag.column);
  return out;
}

TEST(StructuralPlan, StartTagsAfterContentOnTheirLineAreLaidOutFromIt) {
  using Columns = std::vector<std::pair<std::string, uint64_t>>;
  // After text and after other tags: the line's indentation, not the
  // column the tag starts at.
  EXPECT_EQ(tag_columns("<div>\n  <p>text <a href=\"x\">y</a><b>z</b></p>\n</div>"),
            (Columns{{"div", 0}, {"p", 2}, {"a", 2}, {"b", 2}}));
  // A tag that begins its line keeps its column, whatever follows it.
  EXPECT_EQ(tag_columns("<p>text\n      <a href=\"x\">y</a> more</p>"), (Columns{{"p", 0}, {"a", 6}}));
  // A tag the body's layout puts on a line of its own takes the body's
  // indentation, though content stands before it in the text.
  EXPECT_EQ(tag_columns("<div>x</div><div><p>a</p></div>"), (Columns{{"div", 0}, {"div", 0}, {"p", 2}}));
  // The line goes on over the line breaks inside a start tag: after a tag
  // broken over lines, the indentation is that of the line the tag starts
  // on.
  EXPECT_EQ(tag_columns("    <b\nclass=\"x\"\n>t</b> <a href=\"x\">y</a>"), (Columns{{"b", 4}, {"a", 4}}));
  // In a template attribute value, a nested tag after other content hangs
  // from its own line too.
  EXPECT_EQ(tag_columns("<c-comp c-label=\"<>\n    <p>text <a href='x'>y</a></p></>\"/>"),
            (Columns{{"c-comp", 0}, {"p", 4}, {"a", 4}}));
}

TEST(StructuralPlan, ValuesOfTagsAfterContentAreMeasuredFromTheLine) {
  // At column 74 the value would have 100 - (74 + 5 + 6) = 15 columns and
  // break; from the line's indentation it has 85 and stays on one line.
  const std::string wide = "<p>" + std::string(70, 't') + " <a c-href=\"f(aaaa,   bbbb, cccc)\">x</a></p>";
  EXPECT_EQ(edits(wide), "replacement 85..106 \"f(aaaa, bbbb, cccc)\"\n");
  // Too long for that room (87 columns on a line indented by 2), it breaks
  // over lines indented from the line (the debug text writes its line
  // breaks as "\n").
  const std::string call = "f(" + std::string(41, 'a') + ", " + std::string(41, 'b') + ")";
  const std::string source = "<div>\n  <p>x <a c-href=\"" + call + "\">y</a></p>\n</div>";
  const size_t value = source.find(call);
  const size_t last_gap = source.rfind('\n');
  EXPECT_EQ(edits(source), "line_break 5..8 indent 2\nline_break " + std::to_string(last_gap) + ".." +
                               std::to_string(last_gap + 1) + " indent 0\nreplacement " + std::to_string(value) +
                               ".." + std::to_string(value + call.size()) + " \"f(\\n      " +
                               std::string(41, 'a') + ",\\n      " + std::string(41, 'b') + ",\\n    )\"\n");
}

// The replacement the first pass plans for the expression element that
// starts at `start`, or "none".
std::string replacement_at(const std::string& source, uint64_t start) {
  const Planned planned = plan(source);
  if (planned.failure) return planned.debug;
  for (const tf::Replacement& replacement : planned.inventory.replacements)
    if (replacement.start == start) return std::string(replacement.text.view());
  return "none";
}

TEST(StructuralPlan, ElementsThePassSetsOnALineOfTheirOwnAreMeasuredThere) {
  // The first element shares its line with the second in the text, but the
  // pass puts the inner <li> on a line of its own: the element's line then
  // ends at " <ul>". At column 4 an 85-character call fits the room of a
  // shared line (100 - (4 + 6)) and not that of its own line (100 - (4 + 5
  // + 6)): the first pass already breaks it, as the pass after it would.
  const auto call = [](size_t length) { return "f(" + std::string(length, 'a') + ", " + std::string(length, 'b') + ")"; };
  const auto nest = [&](size_t length, const std::string& inner) {
    return "<div><ul><li>{{ " + call(length) + " }} " + inner + "</li></ul></div>";
  };
  const std::string broken = "{{\n      f(\n        " + std::string(40, 'a') + ",\n        " + std::string(40, 'b') +
                             ",\n      )\n    }}";
  const std::string list = "<ul><li>{{ b }}</li></ul>";
  EXPECT_EQ(replacement_at(nest(40, list), 13), broken);
  // Two characters shorter, it fits its own line.
  EXPECT_EQ(replacement_at(nest(39, list), 13), "{{ " + call(39) + " }}");
  // One change and one pass that confirms it.
  for (const size_t length : {39, 40, 41}) {
    const auto result = tf::run_format_passes(nest(length, list));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->passes, 2u) << length;
  }
  // An inline element after it leaves the two elements on one line: the
  // element keeps the room of a shared line.
  EXPECT_EQ(replacement_at(nest(40, "<b>{{ b }}</b>"), 13), "{{ " + call(40) + " }}");
}

TEST(StructuralPlan, NoElementIsMeasuredAheadBelowALineTheTextPlaces) {
  // The element after <p> shares its line with " d) }}", indented by one
  // in the text and by none once laid out: the first pass hangs it, and the
  // <section> and <div> after it, one column deeper than the next pass
  // does. An element measured on a line of its own there (room 100 - (3 +
  // 4 + 6)) would break its 89-character call one argument per line, and
  // the trailing comma would keep it so; measured as sharing its line, it
  // settles where the next pass measures it (100 - (2 + 4 + 6)).
  const std::string call = "f(" + std::string(41, 'a') + ", " + std::string(41, 'b') + ")";
  const std::string source = "{{ g(" + std::string(45, 'c') + ",\n d) }}<p>{{g(aaaa, bbbb, cccc)\n}}<li></li>"
                             "<section><div>{{" + call + "}}<ul>\n<li>{{ x }}</li></ul></div></section></p>";
  const auto result = tf::run_format_passes(source);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_NE(result->text.find("  <div>{{\n    f(\n      " + std::string(41, 'a') + ", " + std::string(41, 'b') +
                              "\n    )\n  }}<ul>"),
            std::string::npos)
      << result->text;
}

TEST(StructuralPlan, SpansThatDisagreeWithTheSourceFail) {
  const std::string source = "<p>a</p>";
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::Python);
  ASSERT_TRUE(parsed.has_value());
  {
    tp::Template changed = *parsed;
    auto& node = std::get<tp::NodeWithBody>(changed.elements.at(0).as_node().value);
    tp::Template body;
    body.elements.push_back(tp::TemplateElement{tp::Text{tp::Token{"b", 3, 4, {1, 4}}}});
    node.body = body;
    const Planned planned = plan_parsed(source, changed);
    ASSERT_TRUE(planned.failure);
    EXPECT_EQ(planned.failure->message, "text span does not match its source content");
    EXPECT_EQ(planned.failure->kind, tf::TemplateFormatErrorKind::SourceSpan);
    EXPECT_EQ(planned.failure->range, (std::pair<uint64_t, uint64_t>{3, 4}));
  }
  {
    // The body's text item is missing, so its gap holds "a".
    tp::Template changed = *parsed;
    auto& node = std::get<tp::NodeWithBody>(changed.elements.at(0).as_node().value);
    node.body = tp::Template{};
    const Planned planned = plan_parsed(source, changed);
    ASSERT_TRUE(planned.failure);
    EXPECT_EQ(planned.failure->message, "body gap contains non-whitespace source");
    EXPECT_EQ(planned.failure->range, (std::pair<uint64_t, uint64_t>{3, 4}));
  }
}

TEST(StructuralPlan, NestingDeeperThanTheLimitIsRefused) {
  tolvo_test::run_with_stack(1024 * 1024, [] {
    const Planned thousand = plan(nested("<div>", "</div>", 1000));
    EXPECT_FALSE(thousand.failure) << thousand.debug;
    const Planned deeper = plan(nested("<div>", "</div>", 1001));
    ASSERT_TRUE(deeper.failure);
    EXPECT_EQ(deeper.failure->kind, tf::TemplateFormatErrorKind::Unsupported);
    EXPECT_EQ(deeper.failure->message, "template nesting is deeper than 1000 levels");
    EXPECT_EQ(deeper.failure->range, (std::pair<uint64_t, uint64_t>{5000, 5005}));
    const Planned spans = plan(nested("<span>", "</span>", 100000));
    ASSERT_TRUE(spans.failure) << spans.debug.substr(0, 200);
    EXPECT_EQ(spans.failure->range, (std::pair<uint64_t, uint64_t>{6000, 6006}));
  });
  // Far too deep is refused before the plan recurses, so a small stack does:
  // the first element in document order that opens level 1001.
  tolvo_test::run_with_stack(256 * 1024, [] {
    const std::string source = "<p></p>" + nested("<div>", "</div>", 100000) + nested("<b>", "</b>", 2000);
    const Planned deep = plan(source);
    ASSERT_TRUE(deep.failure);
    EXPECT_EQ(deep.failure->kind, tf::TemplateFormatErrorKind::Unsupported);
    EXPECT_EQ(deep.failure->range, (std::pair<uint64_t, uint64_t>{5007, 5012}));
    const Planned later = plan("<p></p>" + nested("<b>", "</b>", 999) + nested("<i>", "</i>", 1001));
    ASSERT_TRUE(later.failure);
    EXPECT_EQ(later.failure->range, (std::pair<uint64_t, uint64_t>{7 + 999 * 7 + 3000, 7 + 999 * 7 + 3003}));
    // A failure the plan meets earlier in the text does not hide it.
    const Planned after_failure = plan("{# fmt: on #}" + nested("<b>", "</b>", 1001));
    ASSERT_TRUE(after_failure.failure);
    EXPECT_EQ(after_failure.failure->kind, tf::TemplateFormatErrorKind::Unsupported);
    EXPECT_EQ(after_failure.failure->range, (std::pair<uint64_t, uint64_t>{13 + 3000, 13 + 3003}));
  });
}

}  // namespace
