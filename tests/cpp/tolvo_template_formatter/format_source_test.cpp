// Whole templates through `format_source`: texts the template parser accepts
// that once failed the final verification, and the deepest nesting formatted
// on a small stack.
#include "tolvo_template_formatter/format_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "body_walk_support.h"
#include "test_support/small_stack.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
using tolvo_test::nested;

std::string formatted(std::string_view source) {
  auto result = tf::format_source(source);
  if (!result) return "failure " + std::string(tf::failure_code(result.error().kind)) + ": " + result.error().message;
  return *result;
}

TEST(FormatSource, ExpressionsWithoutPythonCodeAreKeptAsWritten) {
  // "{{}}" and an expression of comments only read as the empty tuple; they
  // keep their text while everything around them is laid out.
  const struct {
    std::string_view source;
    std::string_view expected;
  } cases[] = {
      {"{{}}", "{{}}"},
      {"{{  }}", "{{  }}"},
      {"<div><p>{{#options}}</p></div>", "<div>\n  <p>{{#options}}</p>\n</div>"},
      {"<div>\r\n<p>{{ # a\r\n  # b\r\n}}</p>  <p>{{x}}</p></div>",
       "<div>\r\n  <p>{{ # a\r\n  # b\r\n}}</p>\r\n  <p>{{ x }}</p>\r\n</div>"},
      {"<c-card   c-x=\"  # note\n\"></c-card>", "<c-card\n  c-x=\"  # note\n\"\n></c-card>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.source), c.expected) << c.source;
    EXPECT_EQ(formatted(c.expected), c.expected) << c.source;
  }
}

TEST(FormatSource, StringsKeepTheirValueWhateverLineEndsTheyAreWrittenWith) {
  // The template's newline ("\r\n", its first line break) replaces every
  // line break of a laid-out expression, inside its strings too: "\n",
  // "\r\n" and "\r" in a string all read as "\n", as Python reads them.
  const std::string source = "<div>\r\n<p>{{ f(\"\"\"a\nb\"\"\", '''c\rd''',\r\ne) }}</p></div>\r\n";
  EXPECT_EQ(formatted(source),
            "<div>\r\n  <p>{{\r\n    f(\r\n      \"\"\"a\r\nb\"\"\",\r\n      '''c\r\nd''',\r\n      e,\r\n    )\r\n  }}</p>"
            "\r\n</div>\r\n");
  const std::string attribute = "<p c-x=\"f('''a\nb''',\r\n c)\"></p>\n";
  EXPECT_EQ(formatted(attribute), "<p\n  c-x=\"f(\n    '''a\nb''',\n    c,\n  )\"\n></p>\n");
}

TEST(FormatSource, APassWithNoLineBreakLeftWritesTheCallersLineEnding) {
  // The first pass joins the only line break of the text, "\r\n"; the
  // second breaks the outer tag, and writes "\r\n" still.
  const std::string joined = "<p c-x=\"<>{{a==b}}</>\" id=\"" + std::string(30, 'w') + "\"><b\r\nid=\"" +
                             std::string(22, 'v') + "\">x</b></p>";
  const std::string expected = "<p\r\n  c-x=\"<>{{ a == b }}</>\"\r\n  id=\"" + std::string(30, 'w') +
                               "\"\r\n><b id=\"" + std::string(22, 'v') + "\">x</b></p>";
  EXPECT_EQ(formatted(joined), expected);
  EXPECT_EQ(formatted(expected), expected);
  // While a line break is left, the first one decides: the first pass joins
  // the tag that held "\r\n", and the div's line breaks follow the "\n" now
  // first, so the output is formatted again to itself.
  const std::string mixed = "<b\r\nid=\"x\">t</b>\n<div><p>a</p></div>";
  const std::string settled = "<b id=\"x\">t</b>\n<div>\n  <p>a</p>\n</div>";
  EXPECT_EQ(formatted(mixed), settled);
  EXPECT_EQ(formatted(settled), settled);
  // The run that formats an output again takes the call's ending only for
  // a text without line breaks.
  auto again = [](const std::string& output, std::string_view line_ending) -> std::string {
    namespace tp = tolvo::template_parser;
    const auto text = std::make_shared<const std::string>(output);
    auto parse = tp::parse_template_reusing(text, tp::make_expression_memo(), nullptr, {});
    if (!parse) return "no parse";
    auto run = tf::run_settling_passes(*text, std::move(*parse), line_ending);
    return run ? run->text : "failure: " + run.error().message;
  };
  EXPECT_EQ(again(settled, "\r\n"), settled);
  const std::string long_tag = "<p c-x=\"<>{{a==b}}</>\" id=\"" + std::string(90, 'w') + "\">x</p>";
  EXPECT_EQ(again(long_tag, "\r\n"), "<p\r\n  c-x=\"<>{{ a == b }}</>\"\r\n  id=\"" + std::string(90, 'w') + "\"\r\n>x</p>");
  EXPECT_EQ(again(long_tag, ""), "<p\n  c-x=\"<>{{ a == b }}</>\"\n  id=\"" + std::string(90, 'w') + "\"\n>x</p>");
}

TEST(FormatSource, TheDeepestNestingFormatsOnAOneMebibyteStack) {
  // 1,000 levels is the limit: elements, and control tags whose layouts come
  // from their children, each verified (two more runs, two projections
  // compared, the output parsed again, a run over the output).
  const std::string elements = nested("<div>", "</div>", 1000);
  const std::string ifs = nested("<c-if cond=\"a\">", "</c-if>", 1000);
  tolvo_test::run_with_stack(1 << 20, [&] {
    auto deep = tf::format_source(elements);
    ASSERT_TRUE(deep.has_value()) << deep.error().message;
    EXPECT_NE(deep->find("\n" + std::string(1998, ' ') + "<div></div>\n"), std::string::npos);
    auto controls = tf::format_source(ifs);
    ASSERT_TRUE(controls.has_value()) << controls.error().message;
    EXPECT_EQ(*controls, ifs);  // each c-if may render nothing: the chain flows inline
    auto deeper = tf::format_source(nested("<c-if cond=\"a\">", "</c-if>", 1001));
    ASSERT_FALSE(deeper.has_value());
    EXPECT_EQ(deeper.error().kind, tf::TemplateFormatErrorKind::Unsupported);
  });
}

}  // namespace
