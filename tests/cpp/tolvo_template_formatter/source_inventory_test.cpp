// The planner's span check and the debug text of a plan.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_template_formatter/source_inventory.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// The last field stays {1, 1} because the cases vary just the content and the byte span.
tp::Token token(std::string content, uint64_t start, uint64_t end) { return tp::Token{std::move(content), start, end, {1, 1}}; }

TEST(CheckTokenSpan, TokenMustSpellItsContentInBothTexts) {
  // A nested value "é{{ a }}" parsed alone and found at offset 10 of the page.
  const std::string local = "\xC3\xA9{{ a }}";
  // The text before the value is ten bytes long, so local offset n is page offset n + 10: "{{ a
  // }}" at local 2..9 stands at page 12..19.
  const std::string source = "<c-x v=\" <" + local + ">\">";
  tf::PlanScope scope;
  scope.source = source;
  scope.local_source = local;
  scope.base = 10;
  ASSERT_EQ(source.substr(10, local.size()), local);
  const struct {
    tp::Token token;
    bool ok;
  } cases[] = {
      {token("{{ a }}", 2, 9), true},
      {token("\xC3\xA9", 0, 2), true},
      {token("", 9, 9), true},
      {token("{{ b }}", 2, 9), false},     // other text
      {token("{{ a }", 2, 9), false},      // shorter than its span
      {token("\xA9{{", 1, 4), false},      // starts inside "é"
      {token("", 5, 4), false},            // runs backwards
      {token("x", 9, 10), false},          // past the end of the local text
  };
  // Failures are reported in page offsets, so the token at local 2..9 must come back as 12..19. A
  // span that runs backwards is shifted in the same way and not swapped: 5..4 becomes 15..14. The
  // label passed in opens the message.
  for (const auto& c : cases) {
    auto result = tf::check_token_span(scope, c.token, "attribute value");
    EXPECT_EQ(result.has_value(), c.ok) << c.token.content;
    if (result || c.ok) continue;
    EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::SourceSpan);
    EXPECT_EQ(result.error().message, "attribute value span does not match its source content");
    EXPECT_EQ(result.error().range, (std::pair<uint64_t, uint64_t>{c.token.start_index + 10, c.token.end_index + 10}));
  }
  // Right in the local text but not where `base` puts it in the page.
  scope.base = 9;
  // With base 9 the token maps to page 11..18, which starts on the second byte of "é" and cuts off
  // the last brace, so the page comparison has to fail even though the local one succeeds.
  EXPECT_FALSE(tf::check_token_span(scope, token("{{ a }}", 2, 9), "text").has_value());
}

TEST(SourceInventoryDebug, OneLinePerRecordInAFixedOrder) {
  tf::SourceInventory inventory;
  tf::StartTagLayout tag;
  tag.tag_start = 0;
  tag.tag_end = 24;
  tag.name_start = 1;
  tag.name_end = 4;
  tag.delimiter_start = 23;
  tag.delimiter_end = 24;
  tag.column = 2;
  tag.empty_body = std::pair<uint64_t, uint64_t>{24, 30};
  // An item holds its value flag or kind, then the value, whole-item and key spans. The second
  // item has flag 0, so no value is printed, and the comment prints its whole span alone. The
  // comment starts at 5 yet comes last, which shows that items are printed in stored order and not
  // sorted by offset.
  tag.items = {{1, 12, 15, 5, 15, 5, 10}, {0, 0, 0, 16, 24, 16, 24}, {tf::StartTagItem::kComment, 0, 0, 5, 9, 0, 0}};
  inventory.start_tags.push_back(tag);
  inventory.line_breaks.push_back({30, 33, 4});
  inventory.replacements.push_back({"{{\n  x \"y\"\n}}", 40, 52});
  inventory.protected_ranges.push_back({60, 70, 1});
  inventory.embedded_bodies.push_back({80, 90, 2, tf::EmbeddedVariant::Style, tf::EmbeddedLanguage::Css, true});
  // Quotes, tabs and line breaks must come out escaped; a raw line break would split a record over
  // two lines.
  inventory.verbatim_bodies.push_back("  a\tb\r\n");
  EXPECT_EQ(tf::source_inventory_debug(inventory),
            "start_tag 0..24 name 1..4 delimiter 23..24 column 2 empty_body 24..30\n"
            "  attribute 5..15 key 5..10 value 12..15\n"
            "  attribute 16..24 key 16..24\n"
            "  comment 5..9\n"
            "line_break 30..33 indent 4\n"
            "replacement 40..52 \"{{\\n  x \\\"y\\\"\\n}}\"\n"
            "protected 60..70 skip 1\n"
            "embedded 80..90 column 2 style language " +
                std::to_string(static_cast<unsigned>(tf::EmbeddedLanguage::Css)) +
                " interpolation\n"
                "verbatim \"  a\\tb\\r\\n\"\n");
  EXPECT_EQ(tf::source_inventory_debug(tf::SourceInventory{}), "");
}

}  // namespace
