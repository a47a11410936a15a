// Expression elements that share a line: which ones do, and what formatting
// a run of them on one line gives (one line of them, however many).
#include "tolvo_template_formatter/expression_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvo_template_formatter/format_source.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// Whether the expression element at `start`..`end` of `text` shares its line.
bool shares(const std::string& text, size_t start, size_t end) {
  auto parsed = tp::parse_template_source(text, tp::ExpressionLanguageCode::Python);
  EXPECT_TRUE(parsed.has_value()) << text;
  if (!parsed) return false;
  const tf::TextIndex index(text);
  tf::ExpressionRuns runs(index, parsed->elements, 0);
  return runs.shares_line(start, end);
}

// The element written as `element` in `text` (its first occurrence).
bool shares(const std::string& text, const std::string& element) {
  const size_t at = text.find(element);
  EXPECT_NE(at, std::string::npos) << element;
  return shares(text, at, at + element.size());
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
  };
  for (const auto& c : cases) EXPECT_EQ(shares(c.text, c.element), c.shares) << c.text << " / " << c.element;
}

TEST(ExpressionRuns, LinesOfOneElementEachAreNotWalked) {
  const std::string text = "<div>\n  <p>{{ a }} text</p>\n  {{ b }}\n</div>";
  auto parsed = tp::parse_template_source(text, tp::ExpressionLanguageCode::Python);
  ASSERT_TRUE(parsed.has_value());
  const tf::TextIndex index(text);
  tf::ExpressionRuns runs(index, parsed->elements, 0);
  for (const char* element : {"{{ a }}", "{{ b }}"}) {
    const size_t at = text.find(element);
    EXPECT_FALSE(runs.shares_line(at, at + 7)) << element;
  }
  EXPECT_FALSE(runs.collected());
  EXPECT_EQ(runs.line_indent(text.find("{{ b }}")), 2u);
  EXPECT_EQ(runs.line_indent(text.find("<p>") + 1), 2u);
}

TEST(ExpressionRuns, ScannedLinesAnswerAsTheCollectedSpans) {
  // Texts made of pieces that put elements, braces that are none and line
  // breaks next to each other in every order: at every element, and at
  // every position, the answers given from a scan of the line equal those
  // given from the spans of all elements.
  const std::vector<std::string> pieces = {
      "{{ a }}", "{{\n b\n}}", " }} ", "\n", "\r\n", "<p>", "</p>", "x", "<i title=\"{{\">", "</i>", "{# }} #}", "  ",
      "<c-x c-slot=\"<b>{{ c }}</b>\"></c-x>"};
  uint64_t state = 7;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int k = 0; k < 8; ++k) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      text += pieces[(state >> 33) % pieces.size()];
    }
    auto parsed = tp::parse_template_source(text, tp::ExpressionLanguageCode::Python);
    if (!parsed) continue;
    const tf::TextIndex index(text);
    tf::ExpressionRuns plain(index, parsed->elements, 0);
    plain.collect_now();
    for (size_t at = 0; at <= text.size(); ++at) {
      tf::ExpressionRuns scanned(index, parsed->elements, 0);
      EXPECT_EQ(scanned.ends_on_line_before(at), plain.ends_on_line_before(at)) << text << " @" << at;
      tf::ExpressionRuns scanned_after(index, parsed->elements, 0);
      EXPECT_EQ(scanned_after.starts_on_line_after(at), plain.starts_on_line_after(at)) << text << " @" << at;
    }
  }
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

// A paragraph of `n` elements, each `element` with its number (three
// digits) in place of "#".
std::string paragraph(size_t n, const std::string& element) {
  std::string out = "<div>\n  <p>";
  for (size_t i = 0; i < n; ++i) {
    std::string number = std::to_string(1000 + i).substr(1);
    std::string text = element;
    for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at)) text.replace(at, 1, number);
    out += (i == 0 ? "" : " ") + text;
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

}  // namespace
