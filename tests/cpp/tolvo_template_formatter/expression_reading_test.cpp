// Formatted expressions read back in their place: the quotes of the values
// around them and the template parser's reading of an element.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_template_formatter/expression_reading.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

TEST(ExpressionReading, EnclosingQuotesGatherOverNestedValues) {
  const tf::EnclosingQuotes none;
  EXPECT_FALSE(tf::holds_enclosing_quote("f'{\"a\"}'", none));
  const tf::EnclosingQuotes single = none.with(U'\'');
  EXPECT_TRUE(tf::holds_enclosing_quote("f\"{'q'}\"", single));
  EXPECT_FALSE(tf::holds_enclosing_quote("f\"{x}\"", single));
  const tf::EnclosingQuotes both = single.with(U'"');
  EXPECT_TRUE(tf::holds_enclosing_quote("\"a\"", both));
  EXPECT_TRUE(tf::holds_enclosing_quote("'a'", both));
  EXPECT_FALSE(tf::holds_enclosing_quote("a + b", both));
  // A value written without quotes adds none.
  EXPECT_FALSE(tf::holds_enclosing_quote("'a'", none.with(std::nullopt)));
}

TEST(ExpressionReading, ElementsReadAsTheParserReadsThem) {
  const struct {
    std::string_view element;
    bool whole;
  } cases[] = {
      {"{{ a + b }}", true},
      {"{{ {'a': {'b': 1}} }}", true},
      {"{{ \"}}\" }}", true},
      {"{{ x  # note }}", true},
      {"{{ f\"a{\"q\"}b\" }}", true},
      {"{{\n  f'{x!r}'\n  + y  # c\n}}", true},
      {"{{\r\n  ' \\\r\n'\r\n}}", true},
      // The parser pairs the marks of a nested f-string differently.
      {"{{ f\"{\"{\"}\" }}", false},
      {"{{ f\"{0 % f'{\"{\"}x'}\" }}", false},
      // A comment ends at the first "}}", and the element with it.
      {"{{ a # b }} c }}", false},
      // A mark that nothing closes inside the element reads as an ordinary
      // character alone, but opens a string that a later mark closes.
      {"{{ 'a }}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tf::reads_as_one_element(c.element), c.whole) << c.element;
    // Whole elements are what the parser reads alone, too.
    if (c.whole) {
      auto tree = tp::parse_template_source(c.element, tp::ExpressionLanguageCode::NotGiven);
      ASSERT_TRUE(tree.has_value()) << c.element;
      EXPECT_EQ(tree->elements.size(), 1u) << c.element;
    }
  }
}

}  // namespace
