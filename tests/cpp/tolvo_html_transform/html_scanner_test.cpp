// The event scanner: event kinds and contents, raw text, attribute lookup.
#include "tolvo_html_transform/html_scanner.h"
#include "tolvo_html_transform/html_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo::html {
namespace {

// "kind:content" for every event up to the end, or "error:message".
std::vector<std::string> events(std::string_view html, bool check = false) {
  // The event kind's integer value indexes this table, so the entries must stay in the enum's
  // order. The loop returns on kEnd before the lookup, so that kind never produces a line.
  static const char* const kNames[] = {"text", "start", "empty", "end", "comment", "cdata", "doctype", "pi", "eof"};
  HtmlScanner scanner(html, check);
  std::vector<std::string> out;
  for (;;) {
    auto event = scanner.next();
    // An error ends the list but keeps the events before it, so a test can also pin how far the
    // scan got.
    if (!event) {
      out.push_back("error:" + event.error().message());
      return out;
    }
    if (event->kind == HtmlEventKind::kEnd) return out;
    std::string line = kNames[static_cast<int>(event->kind)];
    line += ":";
    line += event->content;
    if (event->kind == HtmlEventKind::kStartTag || event->kind == HtmlEventKind::kEmptyElement) {
      line += "|";
      line += event->name;
    }
    out.push_back(line);
  }
}

TEST(HtmlScanner, EventsCarryTheirContent) {
  // The byte order mark is dropped, a quoted `>` does not end the tag, and `&amp;` stays
  // undecoded. Trailing space is cut from `</a >` but kept in the content of `<b\tc />`.
  EXPECT_EQ(events("\xEF\xBB\xBFx<a href='>'>&amp;</a ><br/><b\tc /><!--m--><![CDATA[d]]><?p q?><!doctype\n h>"),
            (std::vector<std::string>{"text:x", "start:a href='>'|a", "text:&amp;", "end:a", "empty:br|br",
                                      "empty:b\tc |b", "comment:m", "cdata:d", "pi:p q", "doctype:h"}));
}

TEST(HtmlScanner, RawTextBodiesAreOneTextEvent) {
  EXPECT_EQ(events("<script type=x><!x</p></script >y"),
            (std::vector<std::string>{"start:script type=x|script", "text:<!x</p>", "end:script", "text:y"}));
  // The end tag matches regardless of case, each name keeps its source spelling, and an empty body
  // yields no text event.
  EXPECT_EQ(events("<TITLE></title>"), (std::vector<std::string>{"start:TITLE|TITLE", "end:title"}));
  // `</textareax>` merely starts with the right name, so it does not close the body, which runs to
  // the end of input without an error.
  EXPECT_EQ(events("<textarea>a</textareax>"),
            (std::vector<std::string>{"start:textarea|textarea", "text:a</textareax>"}));
  EXPECT_EQ(events("<style/><b>"), (std::vector<std::string>{"empty:style|style", "start:b|b"}));
}

TEST(HtmlScanner, EndTagsCloseTheInnermostOpenName) {
  // Without the check, any name closes the innermost element.
  EXPECT_EQ(events("<a><b></x></y>"), (std::vector<std::string>{"start:a|a", "start:b|b", "end:x", "end:y"}));
  // `</x>` already closed `a`, so nothing is open when `</y>` arrives; that fails even without the
  // check.
  EXPECT_EQ(events("<a></x></y>"),
            (std::vector<std::string>{"start:a|a", "end:x",
                                      "error:ill-formed document: close tag `</y>` does not match any open tag"}));
  EXPECT_EQ(events("<a><b></b></a>", true),
            (std::vector<std::string>{"start:a|a", "start:b|b", "end:b", "end:a"}));
  // `<b/>` opens nothing, so `a` is still the expected name. The space before the name in `</ a>`
  // counts as part of it, hence the mismatch.
  EXPECT_EQ(events("<a x><b/></ a>", true),
            (std::vector<std::string>{"start:a x|a", "empty:b|b",
                                      "error:ill-formed document: expected `</a>`, but `</ a>` was found"}));
}

struct LookupCase {
  std::string attributes;
  AttributeLookupStatus status;
  std::string value;
};

TEST(FindAttribute, StrictFormFirstKeyDecides) {
  // In `k k="v"` the bare first `k` decides, so the later quoted one is not used. An unquoted
  // value is passed over on `b=1` but makes `k` itself unusable. Keys match whole and by case, and
  // `k=` inside another value is no key.
  const LookupCase cases[] = {
      {R"( k="v")", AttributeLookupStatus::kFound, "v"},
      {" k = 'v w' ", AttributeLookupStatus::kFound, "v w"},
      {R"( a b=1 c='x' k="" )", AttributeLookupStatus::kFound, ""},
      {R"( a="k=" k="v")", AttributeLookupStatus::kFound, "v"},
      {" k=v", AttributeLookupStatus::kUnusable, ""},
      {R"( k k="v")", AttributeLookupStatus::kUnusable, ""},
      {R"( k="v)", AttributeLookupStatus::kUnusable, ""},
      {R"( K="v" kk="v" k-="v")", AttributeLookupStatus::kAbsent, ""},
      {"", AttributeLookupStatus::kAbsent, ""},
  };
  for (const LookupCase& c : cases) {
    AttributeLookup got = find_attribute(c.attributes, "k");
    EXPECT_EQ(got.status, c.status) << c.attributes;
    EXPECT_EQ(got.value, c.value) << c.attributes;
  }
}

TEST(AttributeNames, OnlyNamesThatReadBackAsOneName) {
  for (const char* name : {"a", "data-x", ":c-show", "@click", "x-on:click.prevent", "\xC3\xA9", "a#b", "[x]"})
    EXPECT_TRUE(is_valid_attribute_name(name)) << name;
  // The explicit length 2 keeps the NUL in the string; without it the name would be just `a`,
  // which is valid. The multi-byte cases cover U+0085, U+00A0 and U+3000, then noncharacters such
  // as U+FDD0, then malformed UTF-8.
  for (std::string name : {std::string(), std::string("a b"), std::string("a\0", 2), std::string("a\x7F"),
                           std::string("a\xC2\x85"), std::string("a\xC2\xA0"), std::string("\xE3\x80\x80"),
                           std::string("\""), std::string("'"), std::string(">"), std::string("/"), std::string("="),
                           std::string("\xEF\xB7\x90"), std::string("\xEF\xBF\xBF"), std::string("\xF4\x8F\xBF\xBE"),
                           std::string("\xFF"), std::string("\xC3")})
    EXPECT_FALSE(is_valid_attribute_name(name)) << name;
}

TEST(HtmlScanner, LessThanOpensMarkupOnlyBeforeLetterSlashBangOrQuestion) {
  // The byte after `<` is enough to decide, so unfinished markup such as `</` counts too.
  for (const char* text : {"<a", "</", "<!", "<?", "<Z"}) EXPECT_TRUE(opens_markup(text, 0)) << text;
  // A lone `<` has no next byte, and `\xC3\xA9` is a letter but not an ASCII one, so both stay
  // text.
  for (const char* text : {"<", "< a", "<1", "<=", "<\xC3\xA9", "<<"}) EXPECT_FALSE(opens_markup(text, 0)) << text;
}

}  // namespace
}  // namespace tolvo::html
