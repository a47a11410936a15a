// The markup a `script` or `style` body may not carry: its element's end tag,
// and in a script the opening of a nested script inside an HTML comment.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "tolvo_template_formatter/markup_delimiters.h"

namespace {

namespace tf = tolvo::template_formatter;
using tf::EmbeddedVariant;

TEST(MarkupDelimiters, NamesTheFirstDelimiterOfTheElement) {
  struct Case {
    std::string_view text;
    EmbeddedVariant variant;
    std::optional<std::string_view> delimiter;
  };
  const Case cases[] = {
      {"a</scriptx>b", EmbeddedVariant::Script, "</script"},
      {"a</SCRIPT", EmbeddedVariant::Script, "</script"},
      {"a</scrip", EmbeddedVariant::Script, std::nullopt},
      {"a{}</STYLEx>", EmbeddedVariant::Style, "</style"},
      {"a{content:'</script>'}", EmbeddedVariant::Style, std::nullopt},
      {"s = '</style>'", EmbeddedVariant::Script, std::nullopt},
      // The end tag is named before the nested script that precedes it.
      {"<!-- <script> </script>", EmbeddedVariant::Script, "</script"},
      {"/* <!-- */ x<script", EmbeddedVariant::Script, tf::kDoubleEscapedScript},
      {"<!--<ScRiPt>", EmbeddedVariant::Script, tf::kDoubleEscapedScript},
      {"<!-- <script\t", EmbeddedVariant::Script, tf::kDoubleEscapedScript},
      {"<!-- <script\n", EmbeddedVariant::Script, tf::kDoubleEscapedScript},
      {"<!-- <script/", EmbeddedVariant::Script, tf::kDoubleEscapedScript},
      {"<!-- <scripts> <script", EmbeddedVariant::Script, tf::kDoubleEscapedScript},
      {"<!-- <scripts>", EmbeddedVariant::Script, std::nullopt},
      {"<!-- <script\v", EmbeddedVariant::Script, std::nullopt},
      {"<script> <!--", EmbeddedVariant::Script, std::nullopt},
      {"<!--script ", EmbeddedVariant::Script, std::nullopt},
      {"<!-<script ", EmbeddedVariant::Script, std::nullopt},
      {"<!-- <script ", EmbeddedVariant::Style, std::nullopt},
      {"", EmbeddedVariant::Script, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tf::forbidden_markup_delimiter(c.text, c.variant), c.delimiter) << c.text;
  }
}

}  // namespace
