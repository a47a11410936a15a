// Rendered error reports: the " --> line:col" layout, source lines, line
// breaks shown as symbols, underlines, and rule-list messages.
#include "tolvo_template_parser/grammar/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvo_template_parser/grammar/grammar_error.h"

namespace {

using tolvo::peg::render_report;
using tolvo::peg::report_at_position;
using tolvo::peg::report_at_span;
using tolvo::peg::rule_list_message;

std::string lines(std::initializer_list<std::string> parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : "\n") + part;
  return out;
}

TEST(RenderReport, PositionKeepsTabsOfTheLineInTheUnderline) {
  EXPECT_EQ(render_report(report_at_position("ab\tcd", 3, "msg")),
            lines({" --> 1:4", "  |", "1 | ab\tcd", "  |   \t^---", "  |", "  = msg"}));
}

TEST(RenderReport, ColumnsCountCharactersNotBytes) {
  auto report = report_at_position("x\n\xC3\xA9\xC3\xA9z", 6, "m");
  EXPECT_EQ(report.start_line_col, (vesk::LineCol{2, 3}));
  EXPECT_EQ(render_report(report), lines({" --> 2:3", "  |", "2 | \xC3\xA9\xC3\xA9z", "  |   ^---", "  |", "  = m"}));
}

TEST(RenderReport, SpacingFollowsTheWidthOfTheLargestLineNumber) {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line" + std::to_string(i) + "\n";
  size_t at = text.find("line11") + 2;
  EXPECT_EQ(render_report(report_at_position(text, static_cast<uint32_t>(at), "m")),
            lines({"  --> 11:3", "   |", "11 | line11", "   |   ^---", "   |", "   = m"}));
  // A span from line 9 to line 10 right-aligns both numbers.
  size_t start = text.find("line9"), end = text.find("line10") + 3;
  EXPECT_EQ(render_report(report_at_span(text, static_cast<uint32_t>(start), static_cast<uint32_t>(end), "m")),
            lines({"  --> 9:1", "   |", " 9 | line9", "10 | line10\u240A", "   | ^-^", "   |", "   = m"}));
}

TEST(RenderReport, SpansOverMoreThanTwoLinesShowTheGap) {
  const std::string text = "l1\nl2\nabcdef\nl4\nl5\nxyz123\n";
  auto start = static_cast<uint32_t>(text.find("bcdef"));
  auto end6 = static_cast<uint32_t>(text.find("123"));
  auto end4 = static_cast<uint32_t>(text.find("4"));
  EXPECT_EQ(render_report(report_at_span(text, start, end6, "m")),
            lines({" --> 3:2", "  |", "3 | abcdef", "  | ...", "6 | xyz123\u240A", "  |  ^^", "  |", "  = m"}));
  EXPECT_EQ(render_report(report_at_span(text, start, end4, "m")),
            lines({" --> 3:2", "  |", "3 | abcdef", "4 | l4\u240A", "  |  ^", "  |", "  = m"}));
}

TEST(RenderReport, SingleLineSpanUnderlinesFromStartToEnd) {
  EXPECT_EQ(render_report(report_at_span("<div></span>", 5, 12, "m")),
            lines({" --> 1:6", "  |", "1 | <div></span>", "  |      ^-----^", "  |", "  = m"}));
  EXPECT_EQ(render_report(report_at_span("ab", 1, 2, "m")), lines({" --> 1:2", "  |", "1 | ab", "  |  ^", "  |", "  = m"}));
}

TEST(RenderReport, MultiLineSpanEndingLeftOfItsStartSwapsTheColumns) {
  EXPECT_EQ(render_report(report_at_span("abcdef\nxy", 4, 8, "m")),
            lines({" --> 1:5", "  |", "1 | abcdef", "2 | xy", "  | ^---^", "  |", "  = m"}));
}

TEST(RenderReport, LineBreaksAtTheErrorAreShownAsSymbols) {
  struct Case {
    std::string text;
    uint32_t position;
    std::string expected;
  };
  for (const auto& c : std::vector<Case>{
           {"ab\ncd", 2, lines({" --> 1:3", "  |", "1 | ab\u240A", "  |   ^---", "  |", "  = m"})},
           {"ab\r\ncd", 2, lines({" --> 1:3", "  |", "1 | ab\u240D\u240A", "  |   ^---", "  |", "  = m"})},
           // Between CR and LF is column 1 of the next line.
           {"ab\r\ncd", 3, lines({" --> 2:1", "  |", "2 | ab\u240D\u240A", "  | ^---", "  |", "  = m"})},
           // Elsewhere the line's CR and LF characters are removed (a lone CR
           // too, though it counts as a column).
           {"a\rb\ncd", 2, lines({" --> 1:3", "  |", "1 | ab", "  |   ^---", "  |", "  = m"})},
           {"ab\r\ncd", 4, lines({" --> 2:1", "  |", "2 | cd", "  | ^---", "  |", "  = m"})},
           {"ab\n", 3, lines({" --> 2:1", "  |", "2 | ", "  | ^---", "  |", "  = m"})},
       }) {
    EXPECT_EQ(render_report(report_at_position(c.text, c.position, "m")), c.expected)
        << c.text << " at " << c.position;
  }
}

TEST(RenderReport, SpanEndingAfterALineBreakEndsOnTheBreak) {
  for (const std::string text : {"ab\ncd", "ab\r\ncd"}) {
    auto end = static_cast<uint32_t>(text.find('c'));
    auto report = report_at_span(text, 0, end, "m");
    EXPECT_EQ(report.end_line_col, (vesk::LineCol{1, 4})) << text;
    EXPECT_FALSE(report.continued_line.has_value()) << text;
  }
  EXPECT_EQ(render_report(report_at_span("ab\ncd", 0, 3, "m")),
            lines({" --> 1:1", "  |", "1 | ab\u240A", "  | ^-^", "  |", "  = m"}));
  // A multi-line span whose last character is a line break keeps the last
  // line's line breaks as they are.
  EXPECT_EQ(render_report(report_at_span("a\nb\nc", 0, 4, "m")),
            lines({" --> 1:1", "  |", "1 | a\u240A", "2 | b\n", "  | ^^", "  |", "  = m"}));
}

TEST(RuleListMessage, ListsAndTheirForms) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(rule_list_message(V{}, V{}), "unknown parsing error");
  EXPECT_EQ(rule_list_message(V{"a"}, V{}), "expected a");
  EXPECT_EQ(rule_list_message(V{"a", "b"}, V{}), "expected a or b");
  EXPECT_EQ(rule_list_message(V{"a", "b", "c"}, V{}), "expected a, b, or c");
  EXPECT_EQ(rule_list_message(V{}, V{"x", "y"}), "unexpected x or y");
  EXPECT_EQ(rule_list_message(V{"a"}, V{"x"}), "unexpected x; expected a");
}

// A long line shows only its excerpt around the error, a cut end as "…", and
// the underline keeps its place under the excerpt: a span that runs past
// the excerpt closes under the tail's mark.
TEST(RenderReport, LongLineShowsItsExcerptAroundTheError) {
  std::string text = "\t" + std::string(999, 'a') + "<b>" + std::string(1000, 'z') + "\nnext";
  const std::string shown = "\u2026" + std::string(100, 'a') + "<b>" + std::string(97, 'z') + "\u2026";
  // A position in the middle: the tab before the excerpt is cut away.
  EXPECT_EQ(render_report(report_at_position(text, 1000, "m")),
            lines({" --> 1:1001", "  |", "1 | " + shown, "  | " + std::string(101, ' ') + "^---", "  |", "  = m"}));
  // A span of the tag, inside the excerpt.
  EXPECT_EQ(render_report(report_at_span(text, 1000, 1003, "m")),
            lines({" --> 1:1001", "  |", "1 | " + shown, "  | " + std::string(101, ' ') + "^-^", "  |", "  = m"}));
  // A span from the tag to the end of the line.
  EXPECT_EQ(render_report(report_at_span(text, 1000, 2003, "m")),
            lines({" --> 1:1001", "  |", "1 | " + shown,
                   "  | " + std::string(101, ' ') + "^" + std::string(99, '-') + "^", "  |", "  = m"}));
  // Near the start the line is shown from its first character, its tab kept
  // in the underline; near the end up to its last.
  EXPECT_EQ(render_report(report_at_position(text, 3, "m")),
            lines({" --> 1:4", "  |", "1 | \t" + std::string(199, 'a') + "\u2026", "  | \t  ^---", "  |", "  = m"}));
  EXPECT_EQ(render_report(report_at_position(text, 2002, "m")),
            lines({" --> 1:2003", "  |", "1 | \u2026" + std::string(200, 'z'), "  | " + std::string(200, ' ') + "^---",
                   "  |", "  = m"}));
  // A span over two long lines: each line shows its excerpt, the last one
  // around the span's end.
  std::string two = std::string(1000, 'a') + "\n" + std::string(1000, 'b') + "c" + std::string(1000, 'b');
  auto report = report_at_span(two, 500, 2002, "m");
  ASSERT_TRUE(report.continued_line.has_value());
  EXPECT_EQ(*report.continued_line, "\u2026" + std::string(99, 'b') + "c" + std::string(100, 'b') + "\u2026");
  EXPECT_EQ(report.line, "\u2026" + std::string(200, 'a') + "\u2026");
  // A span from a short line to the end of a long one: its end column is
  // placed by the last line's excerpt, so the underline stays as short and
  // closes under the span's last character.
  std::string tag = "<c-if\n" + std::string(5000, 'x') + "=\"a\">";
  EXPECT_EQ(render_report(report_at_span(tag, 0, tag.size(), "m")),
            lines({" --> 1:1", "  |", "1 | <c-if", "2 | \u2026" + std::string(195, 'x') + "=\"a\">",
                   "  | ^" + std::string(199, '-') + "^", "  |", "  = m"}));
}

}  // namespace
