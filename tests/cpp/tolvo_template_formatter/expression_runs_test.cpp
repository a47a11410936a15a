// Expression elements that share a line: which ones do, and what formatting
// a run of them on one line gives (one line of them, however many); and the
// same lines for start tags written after other content on them.
#include "tolvo_template_formatter/expression_runs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tolvo_template_formatter/format_source.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// The parse of a text (empty when it does not parse, a test failure) and
// its runs.
tp::Template parsed_or_empty(const std::string& text) {
  auto parsed = tp::parse_template_source(text, tp::ExpressionLanguageCode::Python);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? std::move(*parsed) : tp::Template{};
}
struct ParsedRuns {
  explicit ParsedRuns(std::string source)
      : text(std::move(source)), parsed(parsed_or_empty(text)), index(text), runs(index, parsed.elements, 0) {}
  std::string text;
  tp::Template parsed;
  tf::TextIndex index;
  tf::ExpressionRuns runs;
};

// Whether the expression element written as `element` in `text` (its first
// occurrence) shares its line.
bool shares(const std::string& text, const std::string& element) {
  ParsedRuns parsed(text);
  const size_t at = text.find(element);
  EXPECT_NE(at, std::string::npos) << element;
  return at != std::string::npos && parsed.runs.shares_line(at);
}

TEST(ExpressionRuns, ElementsTouchingEachOthersLines) {
  const struct {
    std::string text;
    std::string element;
    bool shares;
  } cases[] = {
      {"{{ a }}", "{{ a }}", false},
      {"<p>{{ a }} long text after it</p>", "{{ a }}", false},
      {"{{ a }}{{ b }}", "{{ a }}", true},
      {"{{ a }}{{ b }}", "{{ b }}", true},
      {"{{ a }} text <b>{{ b }}</b>", "{{ a }}", true},
      {"{{ a }}\n{{ b }}", "{{ a }}", false},
      {"{{ a }}\r{{ b }}", "{{ b }}", false},
      // A multi-line element shares its first line with the element before
      // it and its last line with the one after it, not the lines between.
      {"{{ a }} {{\n  b\n}}", "{{ a }}", true},
      {"{{\n  a\n}} {{ b }}", "{{ b }}", true},
      {"{{ a }}\n{{\n  b\n}}\n{{ c }}", "{{\n  b\n}}", false},
      // Braces that are no element do not count.
      {"a }} b {{ c }}", "{{ c }}", false},
      {"{# }} #}{{ a }}<p title=\"{{\"></p>", "{{ a }}", false},
      // Elements of template attribute values are elements of their line.
      {"{{ a }} <c-x c-slot=\"<b>{{ b }}</b>\"></c-x>", "{{ a }}", true},
      {"<c-x c-slot=\"<>{{ b }}</>\"></c-x>\n{{ a }}", "{{ a }}", false},
      // Elements left as written still take room on their line.
      {"<pre>{{ b }}</pre>{{ a }}", "{{ a }}", true},
      // Line breaks inside a start tag, its expression values included, end
      // no line; those of a template value do.
      {"{{ a }}<div\n  class=\"x\"\n>{{ b }}</div>", "{{ a }}", true},
      {"{{ a }}<p c-x=\"f(\n  y,\n)\"></p>{{ b }}", "{{ b }}", true},
      {"{{ a }} <c-x c-slot=\"<>\n<b>{{ b }}</b></>\"></c-x>", "{{ a }}", false},
      {"<c-x c-slot=\"<>\n<b>{{ b }}</b></>\">{{ a }}</c-x>", "{{ a }}", true},
  };
  for (const auto& c : cases) EXPECT_EQ(shares(c.text, c.element), c.shares) << c.text << " / " << c.element;
}

TEST(ExpressionRuns, TheIndentationOfALineIsThatOfItsFirstLineOfText) {
  ParsedRuns parsed("<div>\n  <p\n      class=\"x\"\n  >{{ a }}{{ b }}</p>\n    {{ c }}\n</div>");
  const std::string& text = parsed.text;
  tf::ExpressionRuns& runs = parsed.runs;
  EXPECT_EQ(runs.line_indent(text.find("{{ a }}")), 2u);
  EXPECT_EQ(runs.line_indent(text.find("{{ c }}")), 4u);
  EXPECT_TRUE(runs.shares_line(text.find("{{ b }}")));
  EXPECT_FALSE(runs.shares_line(text.find("{{ c }}")));
  // Around an element with a body: whether an element outside it ends on
  // its first line or starts on its last.
  EXPECT_TRUE(runs.ends_on_line_before(text.find("</p>")));
  EXPECT_FALSE(runs.starts_on_line_after(text.find("</p>")));
  EXPECT_FALSE(runs.ends_on_line_before(text.find("<div>")));
  // The end of the last element before a position, on its line or not.
  const size_t b_end = text.find("{{ b }}") + 7;
  EXPECT_EQ(runs.end_before(text.find("<div>")), std::nullopt);
  EXPECT_EQ(runs.end_before(text.find("{{ b }}")), text.find("{{ b }}"));
  EXPECT_EQ(runs.end_before(b_end), b_end);
  EXPECT_EQ(runs.end_before(text.find("{{ c }}")), b_end);
  EXPECT_EQ(runs.end_before(text.size()), text.find("{{ c }}") + 7);
}

TEST(ExpressionRuns, ALineOfBrokenStartTagsHasTheIndentationOfItsFirstLine) {
  // Every tag broken over lines by hand: one line of text, whose
  // indentation every position on it has, from its first tag to its last
  // (answered in any order).
  std::string source = "   <p>";
  for (int i = 0; i < 300; ++i) source += "<b\n class=\"x\"\n>t</b>";
  ParsedRuns parsed(source + "</p>\n <i>{{ a }}</i>");
  const std::string& text = parsed.text;
  tf::ExpressionRuns& runs = parsed.runs;
  EXPECT_EQ(runs.line_indent(text.rfind("<b")), 3u);
  EXPECT_EQ(runs.line_indent(text.find("</p>")), 3u);
  EXPECT_EQ(runs.line_indent(text.find("<b")), 3u);
  EXPECT_EQ(runs.line_indent(text.find("class")), 3u);
  EXPECT_EQ(runs.line_indent(text.find("<i>")), 1u);
  EXPECT_EQ(runs.line_indent(text.find(">t</b>", text.size() / 2)), 3u);
}

std::string formatted(const std::string& source) {
  auto result = tf::format_source(source);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? *result : std::string();
}

// The leading spaces of every line of `text`.
std::vector<size_t> indentations(const std::string& text) {
  std::vector<size_t> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const size_t first = text.find_first_not_of(' ', start);
    if (first < end) out.push_back(first - start);
    start = end + 1;
  }
  return out;
}

// A paragraph of `n` elements, each `element` with its number (`digits`
// digits) in place of "#", with `separator` between them.
std::string paragraph(size_t n, const std::string& element, size_t digits = 3, const std::string& separator = " ") {
  std::string out = "<div>\n  <p>";
  for (size_t i = 0; i < n; ++i) {
    std::string number = std::to_string(i);
    number.insert(0, number.size() < digits ? digits - number.size() : 0, '0');
    std::string text = element;
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at)) text.replace(at, 1, number);
    out += (i == 0 ? "" : separator) + text;
  }
  return out + "</p>\n</div>\n";
}

TEST(ExpressionRunFormat, ShortElementsStayOnTheirLine) {
  for (const size_t n : {2, 20, 60}) {
    std::string source;
    std::string expected;
    for (size_t i = 0; i < n; ++i) {
      source += "{{x+1}}";
      expected += "{{ x + 1 }}";
    }
    EXPECT_EQ(formatted(source), expected) << n;
    EXPECT_EQ(formatted(paragraph(n, "{{ item#.name|upper }}")), paragraph(n, "{{ item#.name | upper }}")) << n;
  }
}

TEST(ExpressionRunFormat, LongElementsBreakFromTheLineIndentation) {
  // Each element is too long for the line's room (100 less the indentation
  // and the delimiters): each is broken, every one like the first, hung
  // from the line's indentation whatever stands before it on the line.
  const std::string element = "{{ first_operand_number_# + second_operand_" + std::string(60, 'x') + "_# }}";
  std::vector<size_t> sizes;
  for (const size_t n : {8, 16, 32}) {
    const std::string source = paragraph(n, element);
    const std::string output = formatted(source);
    EXPECT_EQ(formatted(output), output) << n;
    const std::vector<size_t> indents = indentations(output);
    for (const size_t indent : indents) EXPECT_LE(indent, 8u) << n << "\n" << output;
    sizes.push_back(output.size());
    if (n == 8) {
      // The first two elements: each over lines indented from the
      // paragraph's line, the next one written after the close of the last.
      const std::string first = "<div>\n  <p>{{\n    (\n      first_operand_number_000\n      + second_operand_" +
                                std::string(60, 'x') + "_000\n    )\n  }} {{\n    (\n";
      EXPECT_TRUE(output.starts_with(first)) << output;
    }
  }
  // The output grows by the same bytes for every element added.
  EXPECT_EQ(sizes[2] - sizes[1], 2 * (sizes[1] - sizes[0]));
}

TEST(ExpressionRunFormat, AnElementAloneOnItsLineKeepsTheRoomLeftOnIt) {
  // Alone on its line, an element is measured from its column and the rest
  // of the line: the text after it makes it break.
  const std::string source = "<div>\n  <p>{{ some_value + other_value }} " + std::string(70, 't') + "</p>\n</div>\n";
  EXPECT_EQ(formatted(source), "<div>\n  <p>{{\n    (\n      some_value\n      + other_value\n    )\n  }} " +
                                   std::string(70, 't') + "</p>\n</div>\n");
}

TEST(ExpressionRunFormat, ARunThatTagLayoutsSplitAndJoinConverges) {
  // A generated template (lines ended by "\r") whose elements shared a line
  // only while the start tags between them stood on one line; the layout
  // breaks or joins those tags by where they stand, which moved with the
  // elements' placement, so the elements left and joined their run pass
  // after pass and the formatter never settled.
  std::ifstream file(std::string(TOLVO_FORMATTER_GOLDEN_DIR) + "/run_split_by_tag_layout.txt", std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string source = buffer.str();
  ASSERT_FALSE(source.empty());
  const std::string output = formatted(source);
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(formatted(output), output);
}

// A paragraph of `n` inline tags written one after another, each with the
// expression value `value` with its number (four digits) in place of "#".
std::string tag_chain(size_t n, const std::string& value) {
  return paragraph(n, "<span c-title=\"" + value + "\">t</span>", 4, "");
}

TEST(StartTagLineFormat, TagsThatFitTheirLineStayOnIt) {
  // However far right a tag stands, it is measured from its line's
  // indentation: a paragraph of 600 short tags is one line, as written.
  for (const size_t n : {6, 100, 600}) {
    const std::string source = tag_chain(n, "a# + b#");
    EXPECT_EQ(formatted(source), source) << n;
  }
}

TEST(StartTagLineFormat, BrokenTagsHangFromTheirLine) {
  // Each value is too long for the line's room: each tag breaks, its value
  // and its attribute lines indented from the paragraph's line (2) and its
  // ">" on it, every one like the first.
  const std::string value = "first_operand_# + second_operand_# + third_operand_# + fourth_operand_# + fifth_#";
  std::vector<size_t> sizes;
  for (const size_t n : {8, 16, 32}) {
    const std::string source = tag_chain(n, value);
    const std::string output = formatted(source);
    EXPECT_EQ(formatted(output), output) << n;
    for (const size_t indent : indentations(output)) EXPECT_LE(indent, 6u) << n << "\n" << output;
    EXPECT_LT(output.size(), 3 * source.size());
    sizes.push_back(output.size());
    if (n == 8) {
      const std::string first =
          "<div>\n  <p><span\n    c-title=\"(\n      first_operand_0000\n      + second_operand_0000\n";
      EXPECT_TRUE(output.starts_with(first)) << output;
      EXPECT_NE(output.find("\n    )\"\n  >t</span><span\n    c-title=\"(\n      first_operand_0007\n"),
                std::string::npos)
          << output;
    }
  }
  // The output grows by the same bytes for every tag added.
  EXPECT_EQ(sizes[2] - sizes[1], 2 * (sizes[1] - sizes[0]));
}

}  // namespace
