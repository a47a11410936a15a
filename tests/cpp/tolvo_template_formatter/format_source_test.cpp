// Whole templates through `format_source`: texts the template parser accepts
// that once failed the final verification, and the deepest nesting formatted
// on a small stack.
#include "tolvo_template_formatter/format_source.h"

#include <gtest/gtest.h>

#include <string>

#include "body_walk_support.h"
#include "test_support/small_stack.h"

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
