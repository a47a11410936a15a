// The places of a start tag's attribute values in the layout the rewrite
// gives the tag: each predicted place is where the rewrite puts the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_formatter/start_tag_places.h"
#include "tolvo_template_formatter/start_tag_rewrite.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// The column of `position` in `text` and the characters from `end` to the
// end of its line.
tf::LinePlace place_in(const std::string& text, size_t position, size_t end) {
  const size_t line = text.find_last_of("\r\n", position == 0 ? 0 : position - 1);
  const size_t from = line == std::string::npos || position == 0 ? 0 : line + 1;
  const size_t line_end = std::min(text.find_first_of("\r\n", end), text.size());
  return {tf::count_characters(std::string_view(text).substr(from, position - from)),
          tf::count_characters(std::string_view(text).substr(end, line_end - end))};
}

// Expects the place predicted for the only "{{ ... }}" of `source`, in a
// template value of its first start tag, to be where the rewrite of that tag
// puts it; measured with `measure_around` over the protected ranges of the
// plan of `source` when `around`, else with `measure`.
void expect_place_where_rewritten(const std::string& source, bool around) {
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree.has_value()) << source;
  auto planned = tf::build_source_inventory(source, *tree);
  ASSERT_TRUE(planned.has_value()) << source;
  const tf::SourceInventory& inventory = *planned;
  const tf::StartTagLayout& layout = inventory.start_tags.front();
  const tf::TextIndex index(source);
  std::optional<tf::StartTagPlaces> measured;
  if (around) {
    tf::ProtectedRangeQueries ranges(inventory.protected_ranges, source.size());
    auto places = tf::StartTagPlaces::measure_around(source, "\n", layout, index.column(layout.tag_start), ranges);
    ASSERT_TRUE(places.has_value()) << source;
    ASSERT_TRUE(places->has_value()) << source;
    measured = std::move(**places);
  } else {
    auto places = tf::StartTagPlaces::measure(source, layout, index.column(layout.tag_start));
    ASSERT_TRUE(places.has_value()) << source;
    measured = std::move(*places);
  }
  const tf::StartTagPlaces& places = *measured;
  const size_t start = source.find("{{");
  const size_t end = source.find("}}") + 2;
  std::optional<size_t> item;
  for (const tf::StartTagItem& candidate : layout.items)
    if (candidate.start <= start && end <= candidate.end) item = places.item_at(candidate.start);
  ASSERT_TRUE(item.has_value()) << source;
  const std::optional<tf::LinePlace> predicted = places.place(index, *item, start, end);
  ASSERT_TRUE(predicted.has_value()) << source;

  std::vector<tf::SourceEdit> edits;
  ASSERT_TRUE(tf::rewrite_start_tag(source, "\n", inventory.protected_ranges, edits, layout).has_value());
  tf::sort_source_edits(edits);
  const std::string output = tf::apply_source_edits(source, edits).value();
  ASSERT_NE(output, source) << source;
  const tf::LinePlace actual = place_in(output, output.find("{{"), output.find("}}") + 2);
  EXPECT_EQ(predicted->column, actual.column) << output;
  EXPECT_EQ(predicted->suffix, actual.suffix) << output;
}

TEST(StartTagPlaces, PlacesAreWhereTheRewritePutsTheText) {
  // The first start tag of each text holds the only "{{ ... }}" of the text,
  // in a template value; its tag starts at column 0 or after "x ".
  const std::vector<std::string> sources = {
      // Broken by a value that holds a line break.
      "<c-card c-data=\"aaaa \n\" c-label=\"<>{{ s.q(frame) }}</>\"> </c-card>",
      // Broken in the text, joined by the rewrite; "=" loses its blanks.
      "<c-card\n  c-data=\"aaaa\"\n    c-label = \"<>{{ s.q(frame) }} tail</>\"\n> body </c-card> after",
      // Joined and staying so, with items after the value.
      "x <c-card c-label=\"<><b>{{ s.q(frame) }}</b></>\"   id=\"i\" class=\"c\"></c-card> and more",
      // Too wide for one line.
      "<section class=\"" + std::string(60, 'c') + "\" c-slot=\"<>say {{ s.q(frame) }}</>\" id=\"x\">t</section>",
      // An item longer than 50 characters breaks a tag of two items.
      "x <div c-label=\"<>{{ s.q(frame) }}" + std::string(50, 'w') + "</>\" id=\"x\"></div>",
  };
  for (const std::string& source : sources) expect_place_where_rewritten(source, false);
}

TEST(StartTagPlaces, NoPlaceAfterALineBreakOfTheValue) {
  // The line after a line break of the value is the value's own.
  const std::string source = "<c-card c-label=\"<>\n  {{ s.q(frame) }}</>\"></c-card>";
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree.has_value());
  auto inventory = tf::build_source_inventory(source, *tree);
  ASSERT_TRUE(inventory.has_value());
  const tf::StartTagLayout& layout = inventory->start_tags.front();
  const tf::TextIndex index(source);
  auto places = tf::StartTagPlaces::measure(source, layout, 0);
  ASSERT_TRUE(places.has_value());
  const size_t start = source.find("{{");
  EXPECT_FALSE(places->place(index, 0, start, source.find("}}") + 2).has_value());
  EXPECT_FALSE(places->item_at(start).has_value());
}

}  // namespace

namespace {

TEST(StartTagPlaces, TheFirstLineIsWhereTheRewriteEndsIt) {
  // (source, whether the rewrite changes the lines the first tag stands on)
  const std::string v80(80, 'v');
  const std::pair<std::string, bool> cases[] = {
      {"<input\n  class=\"" + v80 + "\"> after", true},             // joined by the rewrite
      {"<input class=\"" + v80 + "\" id=\"i\"> after", true},        // broken by the rewrite
      {"<input\n  class=\"" + v80 + "\"\n  id=\"i\"\n> after", false},  // broken and staying so
      {"<span\n  class=\"a\"></span> tail", true},                 // joined with its end tag
      {"<span class=\"a\">x</span> tail", false},                  // one line and staying so
  };
  for (const auto& [source, relaid] : cases) {
    auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
    ASSERT_TRUE(tree.has_value()) << source;
    auto inventory = tf::build_source_inventory(source, *tree);
    ASSERT_TRUE(inventory.has_value()) << source;
    const tf::StartTagLayout& layout = inventory->start_tags.front();
    auto places = tf::StartTagPlaces::measure(source, layout, 0);
    ASSERT_TRUE(places.has_value()) << source;
    EXPECT_EQ(places->relaid(), relaid) << source;

    std::vector<tf::SourceEdit> edits;
    ASSERT_TRUE(tf::rewrite_start_tag(source, "\n", inventory->protected_ranges, edits, layout).has_value());
    tf::sort_source_edits(edits);
    const std::string output = tf::apply_source_edits(source, edits).value();
    const tf::TextIndex index(source);
    uint64_t predicted = places->first_line_characters();
    if (!places->broken()) predicted += index.width_to_line_end(places->first_line_end());
    EXPECT_EQ(predicted, place_in(output, 0, 0).suffix) << output;
    EXPECT_EQ(places->broken(), output.find('\n') < output.find('>')) << output;
  }
}

}  // namespace

namespace {

TEST(StartTagPlaces, PlacesAroundProtectedRangesAreWhereTheRewritePutsTheText) {
  // The first start tag of each text holds the only "{{ ... }}" of the text,
  // in a template value, and suppression comments protect parts of it.
  const std::string c60(60, 'c');
  const std::vector<std::string> sources = {
      // A skipped attribute written with blanks around "=": joined, it keeps
      // them, and the items after it follow its width as written.
      "<c-card\n  {# fmt: skip #}\n  id = \"i\"\n  c-label=\"<>{{ s.q(frame) }}</>\"\n></c-card>",
      // Written right after the comment, it stays on the comment's line.
      "<c-card {# fmt: skip #}id=\"" + c60 + "\" c-label=\"<>{{ s.q(frame) }}</>\" class=\"c\"></c-card>",
      "x <c-card\n  c-label=\"<>{{ s.q(frame) }}</>\"\n  {# fmt: skip #}id=\"i\"\n></c-card> tail",
      "<section class=\"" + c60 + "\" {# fmt: skip #}c-slot=\"<>say {{ s.q(frame) }}</>\" id=\"x\">t</section>",
      // A region switched off keeps its blanks: the items after the comment
      // and the delimiter stay on the comment's line of the broken tag.
      "<c-card class=\"" + c60 + "\" {# fmt: off #} c-label=\"<>{# fmt: on #}{{ s.q(frame) }}</>\"  id=\"i\" >t</c-card>",
      "<c-card class=\"" + c60 + "\" c-label=\"<>{{ s.q(frame) }}</>\" {# fmt: off #}  id=\"i\"  >t</c-card>",
      // Joined, with kept blanks before the delimiter.
      "<c-card\n  c-label=\"<>{{ s.q(frame) }}</>\"\n  {# fmt: off #}  id=\"i\"  >t</c-card> tail",
  };
  for (const std::string& source : sources) expect_place_where_rewritten(source, true);
}

TEST(StartTagPlaces, NoPlacesWhereAKeptGapBreaksTheLine) {
  // A region switched off keeps the line break before the value: where the
  // value stands depends on the text, not on the layout.
  const std::string source = "<c-card class=\"a\" {# fmt: off #}\n  c-label=\"<>{{ s.q(frame) }}</>\"></c-card>";
  const tf::SourceInventory inventory =
      tf::build_source_inventory(source, tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven).value())
          .value();
  tf::ProtectedRangeQueries ranges(inventory.protected_ranges, source.size());
  auto places = tf::StartTagPlaces::measure_around(source, "\n", inventory.start_tags.front(), 0, ranges);
  ASSERT_TRUE(places.has_value());
  EXPECT_FALSE(places->has_value());
}

}  // namespace

namespace {

TEST(StartTagPlaces, TheFirstLineAroundProtectedRangesIsWhereTheRewriteEndsIt) {
  // A tag the rewrite keeps on one line, with gaps that protected ranges
  // keep as written: its first line takes their characters, not one space.
  const std::string sources[] = {
      "<input {# fmt: skip #}id=\"i\" class=\"a\"> after",          // the skipped attribute glued to its comment
      "<input class=\"a\" {# fmt: off #}  id=\"i\"  > after",       // blanks kept before an item and the delimiter
      "<span\n  {# fmt: skip #}id=\"i\"\n  class=\"a\"></span> tail",  // joined by the rewrite, with its end tag
  };
  for (const std::string& source : sources) {
    auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
    ASSERT_TRUE(tree.has_value()) << source;
    auto inventory = tf::build_source_inventory(source, *tree);
    ASSERT_TRUE(inventory.has_value()) << source;
    const tf::StartTagLayout& layout = inventory->start_tags.front();
    tf::ProtectedRangeQueries ranges(inventory->protected_ranges, source.size());
    auto places = tf::StartTagPlaces::measure_around(source, "\n", layout, 0, ranges);
    ASSERT_TRUE(places.has_value()) << source;
    ASSERT_TRUE(places->has_value()) << source;
    ASSERT_FALSE((*places)->broken()) << source;

    std::vector<tf::SourceEdit> edits;
    ASSERT_TRUE(tf::rewrite_start_tag(source, "\n", inventory->protected_ranges, edits, layout).has_value());
    tf::sort_source_edits(edits);
    const std::string output = tf::apply_source_edits(source, edits).value();
    const tf::TextIndex index(source);
    const uint64_t predicted =
        (*places)->first_line_characters() + index.width_to_line_end((*places)->first_line_end());
    EXPECT_EQ(predicted, place_in(output, 0, 0).suffix) << output;
  }
}

}  // namespace
