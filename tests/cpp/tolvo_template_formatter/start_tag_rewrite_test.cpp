// The start-tag rewrite: one line or one item per line, "=" normalised, the
// gaps between recorded spans rewritten and nothing else.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tolvo_template_formatter/char_boundary.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_formatter/start_tag_rewrite.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

// `source` with the first start tag of its plan rewritten (at `column` when
// given, broken beside an expression when `beside_expression`) and nothing
// else changed, or "failure: " and the message.
std::string rewritten(const std::string& source, std::optional<uint64_t> column = std::nullopt,
                      bool beside_expression = false) {
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  if (!tree) return "parse failure: " + tree.error().message();
  auto inventory = tf::build_source_inventory(source, *tree);
  if (!inventory) return "failure: " + inventory.error().message;
  if (inventory->start_tags.empty()) return "no start tag";
  tf::StartTagLayout layout = inventory->start_tags.front();
  if (column) layout.column = *column;
  layout.breaks_beside_expression = beside_expression;
  std::vector<tf::SourceEdit> edits;
  auto pushed = tf::rewrite_start_tag(source, tf::pass_line_ending(source), inventory->protected_ranges, edits, layout);
  if (!pushed) return "failure: " + pushed.error().message;
  tf::sort_source_edits(edits);
  if (auto checked = tf::check_source_edits(source, edits, inventory->protected_ranges); !checked)
    return "failure: " + checked.error().message;
  return tf::apply_source_edits(source, edits).value();
}

// `start_tag` followed by a body "x" and its end tag (void elements alone).
std::string closed(const std::string& start_tag) {
  const std::string name = start_tag.substr(1, start_tag.find_first_of(" \n/>", 1) - 1);
  if (name == "br" || name == "input") return start_tag;
  return start_tag + "x</" + name + ">";
}

TEST(CharacterCount, CountsCharactersOfEveryWidthAtEveryAlignment) {
  // Characters of one to four bytes in a running pattern, behind zero to
  // seven ASCII bytes, so that every width lands on every position of the
  // eight-byte words the count reads.
  const std::string_view widths[] = {"a", "\u00e9", "\u20ac", "\U0001d11e"};
  for (size_t shift = 0; shift < 8; ++shift) {
    std::string text(shift, '>');
    for (size_t characters = 0; characters <= 40; ++characters) {
      EXPECT_EQ(tf::count_characters(text), shift + characters) << "shift " << shift << ", " << characters;
      text += widths[(characters * 7 + shift) % 4];
    }
  }
  EXPECT_EQ(tf::count_characters(""), 0u);
}

TEST(MeasureText, FindsALineBreakWhereverItStands) {
  // Each line break, and bytes that differ from one by a bit, at every
  // position of texts of up to 20 bytes around a multi-byte character.
  for (size_t size = 1; size <= 20; ++size) {
    for (size_t at = 0; at < size; ++at) {
      for (char mark : {'\n', '\r', '\x0b', '\x0c', '\x8a', '\x0e'}) {
        std::string text(size, 'a');
        text[at] = mark;
        const bool breaks = mark == '\n' || mark == '\r';
        EXPECT_EQ(tf::measure_text(text).has_line_break, breaks) << size << " " << at << " " << int(mark);
      }
    }
  }
  const std::string mixed = "\u00e9t\u00e9 \U0001d11e\u20ac\r\n";
  EXPECT_EQ(tf::measure_text(mixed).characters, tf::count_characters(mixed));
  EXPECT_EQ(tf::measure_text(mixed).characters, 8u);
  EXPECT_TRUE(tf::measure_text(mixed).has_line_break);
  EXPECT_FALSE(tf::measure_text("").has_line_break);
}

TEST(StartTagRewrite, OneLineOrOneItemPerLine) {
  const std::string b51 = "b=\"" + std::string(48, 'v') + "\"";  // 51 characters
  const std::string a80 = "data-a=\"" + std::string(71, 'v') + "\"";  // 80 characters
  // One attribute: the tag is exactly 100 wide alone, 106 with the end tag
  // of its empty body.
  const std::string a94 = "class=\"" + std::string(86, 'v') + "\"";
  std::string e46;
  for (int i = 0; i < 46; ++i) e46 += "\xC3\xA9";
  const struct {
    std::string source;
    std::string expected;
  } cases[] = {
      {"<div   class = \"a\"   id=\"b\"  >", "<div class=\"a\" id=\"b\">"},
      {"<br />", "<br/>"},
      {"<input\n  disabled\n>", "<input disabled>"},
      {"<div a=\"x\" " + b51 + ">", "<div\n  a=\"x\"\n  " + b51 + "\n>"},
      {"<div " + a80 + ">", "<div " + a80 + ">"},
      {"<div  {# c #}class=\"a\">", "<div {# c #} class=\"a\">"},
      {"<div " + a94 + ">x</div>", "<div " + a94 + ">x</div>"},
      {"<div " + a94 + "></div>", "<div\n  " + a94 + "\n></div>"},
      // An item over two lines breaks the tag.
      {"<div a=\"1\" title=\"x\ny\">", "<div\n  a=\"1\"\n  title=\"x\ny\"\n>"},
      // Items are measured in characters: 46 "é" make a 50-character item
      // (96 bytes), 47 one of 51.
      {"<p a  b=\"" + e46 + "\">", "<p a b=\"" + e46 + "\">"},
      {"<p a b=\"" + e46 + "\xC3\xA9\">", "<p\n  a\n  b=\"" + e46 + "\xC3\xA9\"\n>"},
      // "/>" right after an unquoted value keeps one space before it, which
      // counts in the line's width: the value would take the "/" in.
      {"<input value=x   />", "<input value=x />"},
      {"<input value=\"x\" />", "<input value=\"x\"/>"},
      {"<input disabled />", "<input disabled/>"},
      {"<input a=" + std::string(88, 'v') + " />", "<input a=" + std::string(88, 'v') + " />"},
      {"<input a=" + std::string(89, 'v') + " />", "<input\n  a=" + std::string(89, 'v') + "\n/>"},
      // An end tag written over lines counts each of its line breaks once,
      // "\r\n" as "\n": 86 columns up to the end tag and 12 in it.
      {"<div " + a80 + "></div\n\n\n\n\n\n>", "<div " + a80 + "></div\n\n\n\n\n\n>"},
      {"<div " + a80 + "></div\r\n\r\n\r\n\r\n\r\n\r\n>", "<div " + a80 + "></div\r\n\r\n\r\n\r\n\r\n\r\n>"},
      // The pass line ending is the text's own.
      {"<div a=\"x\" " + b51 + ">x</div>\r\n", "<div\r\n  a=\"x\"\r\n  " + b51 + "\r\n>x</div>\r\n"},
  };
  for (const auto& c : cases) {
    if (c.source.ends_with("</div>") || c.source.ends_with("\r\n") || c.source.ends_with("\n>")) {
      EXPECT_EQ(rewritten(c.source), c.expected) << c.source;
    } else {
      EXPECT_EQ(rewritten(closed(c.source)), closed(c.expected)) << c.source;
    }
  }
}

TEST(StartTagRewrite, ABrokenTagIndentsFromItsColumn) {
  const std::string b51 = "b=\"" + std::string(48, 'v') + "\"";
  EXPECT_EQ(rewritten(closed("<div a=\"x\" " + b51 + ">"), 4),
            closed("<div\n      a=\"x\"\n      " + b51 + "\n    >"));
}

TEST(StartTagRewrite, ATagBrokenBesideAnExpressionBreaksUnlessTooFarRight) {
  // The plan breaks a tag that fits its line so that an expression element
  // beside it keeps its one-line layout; a tag whose items would start at
  // the line width stays on one line all the same.
  const std::string tag = "<div a=\"x\" b=\"y\">";
  EXPECT_EQ(rewritten(closed(tag)), closed(tag));
  EXPECT_EQ(rewritten(closed(tag), std::nullopt, true), closed("<div\n  a=\"x\"\n  b=\"y\"\n>"));
  EXPECT_EQ(rewritten(closed(tag), 97, true), closed("<div\n" + std::string(99, ' ') + "a=\"x\"\n" +
                                                     std::string(99, ' ') + "b=\"y\"\n" + std::string(97, ' ') + ">"));
  EXPECT_EQ(rewritten(closed(tag), 98, true), closed(tag));
}

TEST(StartTagRewrite, ProtectedGapsKeepTheirSpacing) {
  // The "=" gap of `class` lies in a "fmt: off" region: it keeps its spaces,
  // and the attribute is measured as written; `id` after "fmt: on" is
  // normalised.
  EXPECT_EQ(rewritten(closed("<div {# fmt: off #} class = \"a\" {# fmt: on #} id = \"b\">")),
            closed("<div {# fmt: off #} class = \"a\" {# fmt: on #} id=\"b\">"));
}

TEST(StartTagRewrite, SpansOffCharacterBoundariesFail) {
  const std::string source = "<p a=\"\xC3\xA9\">";
  tf::StartTagLayout layout;
  layout.tag_start = 0;
  layout.name_start = 1;
  layout.name_end = 2;
  layout.delimiter_start = 9;
  layout.delimiter_end = 10;
  layout.tag_end = 10;
  layout.items.push_back({1, 5, 7, 3, 9, 3, 4});  // the value ends inside "é"
  std::vector<tf::SourceEdit> edits;
  auto pushed = tf::rewrite_start_tag(source, "\n", {}, edits, layout);
  ASSERT_FALSE(pushed.has_value());
  EXPECT_EQ(pushed.error().kind, tf::TemplateFormatErrorKind::SourceSpan);
  EXPECT_EQ(pushed.error().range, (std::pair<uint64_t, uint64_t>{5, 7}));
  EXPECT_EQ(pushed.error().message, "formatter source span is not on UTF-8 boundaries");
}

}  // namespace
