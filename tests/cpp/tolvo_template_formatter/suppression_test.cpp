// Suppression directives, the state they switch, the ranges they protect and
// their misuse errors, over parsed templates.
#include "tolvo_template_formatter/suppression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "body_walk_support.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tf::ProtectedRange;
using tf::SuppressionDirective;

// Builds the comment token by hand instead of parsing it, so a directive can be tested at a chosen
// position. The outer span covers the delimiters and the inner one begins two bytes later: " fmt:
// on " at 5 gives 5..18 around 7..16. The fourth field of both tokens stays empty.
tp::Comment comment_of(std::string_view inner, uint64_t start = 0) {
  const std::string text = "{#" + std::string(inner) + "#}";
  return {{text, start, start + text.size(), {}}, {std::string(inner), start + 2, start + 2 + inner.size(), {}}};
}

// Whitespace is forgiven only at the ends. Inside, the spelling must match byte for byte: one
// space after the colon and lower-case letters. A near miss such as " fmt:skip " counts as an
// ordinary comment and yields no directive rather than an error.
TEST(SuppressionDirective, ExactLowerCaseTextBetweenWhitespace) {
  const struct {
    const char* inner;
    std::optional<SuppressionDirective> expected;
  } cases[] = {
      {"   fmt: skip   ", SuppressionDirective::Skip},
      {" fmt: off ", SuppressionDirective::Off},
      {"fmt: on", SuppressionDirective::On},
      {"\n\tfmt: on\xC2\xA0", SuppressionDirective::On},  // Unicode whitespace is trimmed too
      {" fmt:skip ", std::nullopt},
      {" FMT: SKIP ", std::nullopt},
      {" fmt: skip please ", std::nullopt},
      {" fmt:  off ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::suppression_directive(comment_of(c.inner)), c.expected) << c.inner;
}

TEST(ApplySuppressionDirective, Table) {
  const struct {
    const char* inner;
    // The formatting state in force just before the comment; the result is the state after it.
    bool enabled;
    std::optional<bool> result;  // none: fails
    const char* message;
  } cases[] = {
      {" fmt: on ", true, std::nullopt, "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope"},
      {" fmt: on ", false, true, ""},
      {" fmt: off ", true, false, ""},
      {" fmt: off ", false, std::nullopt,
       "nested 'fmt: off' directives are not allowed in an inherited disabled scope"},
      {" fmt: skip ", false, false, ""},
      {" note ", true, true, ""},
  };
  // A failed ASSERT leaves the whole test function, so rows after the first one that breaks it are
  // not run.
  for (const auto& c : cases) {
    // The comment sits at 5 and the base offset passed is 100, two different numbers, so an error
    // range that leaves out either one shows up.
    auto result = tf::apply_suppression_directive(comment_of(c.inner, 5), 100, c.enabled);
    // Asks whether the row holds a value, not whether that value is true: " fmt: off " expects
    // false and still belongs on this success path.
    if (c.result) {
      ASSERT_TRUE(result) << c.inner;
      EXPECT_EQ(*result, *c.result) << c.inner;
      continue;
    }
    ASSERT_FALSE(result) << c.inner;
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::Suppression);
    // The four extra bytes are the "{#" and "#}" around the inner text. " fmt: on " has 9 bytes,
    // so its error must cover 105..118, the whole comment.
    const uint64_t length = 4 + std::string_view(c.inner).size();
    EXPECT_EQ(result.error().range, (std::pair<uint64_t, uint64_t>{105, 105 + length}));
    EXPECT_FALSE(result.error().diagnostic);
  }
}

// Each range is the offending directive's own bytes, even when the mistake only shows further on:
// a skip without a target is reported at the skip, not at the end of the body or tag. Offsets
// count from the start of the whole source, also inside a template value: there the inner "fmt:
// off" is at 33..47.
TEST(SuppressionWalks, MisusedDirectivesFailAtTheComment) {
  const struct {
    const char* source;
    const char* message;
    std::pair<uint64_t, uint64_t> range;
  } cases[] = {
      {"{# fmt: on #}", "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", {0, 13}},
      {"{# fmt: off #}{# fmt: off #}",
       "nested 'fmt: off' directives are not allowed in an inherited disabled scope", {14, 28}},
      {"<p>{# fmt: off #}\n</p>{# fmt: on #}",
       "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope", {22, 35}},
      {"<p>a</p>{# fmt: skip #}  \n", "'fmt: skip' must be followed by a node, expression, or rendered text",
       {8, 23}},
      {"<div>{# fmt: skip #}{# note #}</div>",
       "'fmt: skip' must be followed by a node, expression, or rendered text", {5, 20}},
      {"<div {# fmt: skip #}></div>", "'fmt: skip' inside a start tag must be followed by an attribute", {5, 20}},
      {"<div {# fmt: skip #} {# x #}></div>", "'fmt: skip' inside a start tag must be followed by an attribute",
       {5, 20}},
      {"<div></div {# fmt: skip #}>", "'fmt: skip' inside an end tag has no formatting target", {11, 26}},
      {"<div {# fmt: on #}></div>", "'fmt: on' has no matching or inherited 'fmt: off' in this formatter scope",
       {5, 18}},
      // A template value inside a disabled region inherits the disabled state.
      {R"({# fmt: off #}<c-comp c-label="<>{# fmt: off #}</>"/>)",
       "nested 'fmt: off' directives are not allowed in an inherited disabled scope", {33, 47}},
  };
  for (const auto& c : cases) {
    const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(c.source);
    ASSERT_TRUE(walk.failure) << c.source;
    EXPECT_EQ(walk.failure->message, c.message) << c.source;
    EXPECT_EQ(walk.failure->kind, tf::TemplateFormatErrorKind::Suppression) << c.source;
    EXPECT_EQ(walk.failure->range, c.range) << c.source;
  }
}

// The comparison is exact, so order and empty ranges count. In these rows the third number is 1
// for the target of a skip and 0 for pieces of a disabled region. Ranges do not follow source
// order: in the fourth row the outer body's gaps at 14 and 39 come before 18, just ahead of the
// start tag's ">", and 19, the start of the inner body.
TEST(SuppressionWalks, ProtectedRangesInWalkOrder) {
  const struct {
    const char* source;
    std::vector<ProtectedRange> expected;
  } cases[] = {
      {"{# fmt: skip #}\n<div>a</div>", {{16, 28, 1}}},
      // Past other comments and whitespace texts to an expression.
      {"{# fmt: skip #} {# other #}\n{{ x }}", {{28, 35, 1}}},
      {"{# fmt: skip #}text", {{15, 19, 1}}},
      // The element's start tag is walked disabled, its body switches
      // formatting on, and the outer body stays disabled after it.
      {"{# fmt: off #}<div>{# fmt: on #}x</div>", {{14, 14, 0}, {39, 39, 0}, {18, 18, 0}, {19, 19, 0}}},
      // A "fmt: off" inside an element reaches its end tag, not its siblings.
      {"<div>{# fmt: off #} a </div> <p>b</p>", {{19, 19, 0}, {19, 22, 0}, {22, 22, 0}, {27, 27, 0}}},
      {"<div>{# fmt: off #}{# fmt: on #}</div>", {{19, 19, 0}}},
      // A skipped attribute; the tag's directives end with the tag.
      {R"(<div {# fmt: skip #} class="a  b" id="c"></div>)", {{21, 33, 1}}},
      {R"(<div {# fmt: off #} class="a"></div>)", {{19, 20, 0}, {20, 29, 0}, {29, 29, 0}}},
      {R"(<br {# fmt: off #} {# note #} hidden/>)",
       {{18, 19, 0}, {19, 29, 0}, {29, 30, 0}, {30, 36, 0}, {36, 36, 0}}},
      // End tag: the closing ">" stays outside.
      {"<div>{# fmt: off #}</div {# n #}>", {{19, 19, 0}, {24, 25, 0}, {25, 32, 0}, {32, 32, 0}}},
      {"<div>{# fmt: off #}</div {# fmt: on #} {# n #}>", {{19, 19, 0}, {24, 25, 0}}},
  };
  for (const auto& c : cases) {
    const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(c.source);
    // The streamed text is evaluated only when the assertion fails, which is when there is a
    // failure to read the message from.
    ASSERT_FALSE(walk.failure) << c.source << ": " << walk.failure->message;
    EXPECT_EQ(walk.protected_ranges, c.expected) << c.source;
  }
}

TEST(SuppressionWalks, ElementEnabledBytesFollowTheState) {
  const tolvo_test::TemplateWalk walk = tolvo_test::walk_template("<p>a</p>{# fmt: off #}<p>b</p>");
  ASSERT_FALSE(walk.failure);
  ASSERT_FALSE(walk.bodies.empty());
  // Two bytes for three pieces of source: the directive comment is not an item of the body, so it
  // gets no entry of its own. The first paragraph stays enabled and the second does not.
  EXPECT_EQ(walk.bodies.front().item_enabled, (std::vector<uint8_t>{1, 0}));
}

TEST(SuppressionWalks, DisabledTemplateValueLeavesItsTemplateTextToItsOwnWalk) {
  // "  <>" … "</>  " around the value's content is protected; the content is
  // walked disabled, so its expression and gaps are protected by that walk.
  const std::string source = R"({# fmt: off #}<c-comp c-label="  <>{{ a }}</>  "/>)";
  const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(source);
  ASSERT_FALSE(walk.failure) << walk.failure->message;
  // The expression is at 35..42. The checks below split the attribute around it: 22..35 from the
  // key to "<>", then 42..48 from "</>" to the closing quote. The tag's "/>" at 48..50 must stay
  // unprotected.
  const size_t content = source.find("{{ a }}");
  EXPECT_TRUE(tolvo_test::is_protected(walk.protected_ranges, 22, content));
  EXPECT_TRUE(tolvo_test::is_protected(walk.protected_ranges, content, content + 7));
  EXPECT_TRUE(tolvo_test::is_protected(walk.protected_ranges, content + 7, source.size() - 2));
  EXPECT_FALSE(tolvo_test::is_protected(walk.protected_ranges, source.size() - 2, source.size()));
}

TEST(SuppressionWalks, EverythingAfterATopLevelOffIsProtected) {
  const std::string source =
      "<p> a </p>\n{# fmt: off #}\n<div class=\"x\"  id='y' {# c #}>  {{ a }} text {# d #} <span>b</span>\n"
      "</div {# e #}>\n{{ z }}   <c-comp c-label=\"<>{{ q }} <i>r</i></>\"/> tail";
  const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(source);
  ASSERT_FALSE(walk.failure) << walk.failure->message;
  // 14 is the length of the directive, which starts at 11, so the disabled region begins at 25,
  // right behind it.
  const uint64_t off_end = source.find("{# fmt: off #}") + 14;
  // Nothing before the directive.
  for (const ProtectedRange& range : walk.protected_ranges) EXPECT_GE(range.start, off_end);
  // Every gap, item, attribute and comment after it.
  for (const tolvo_test::WalkedBody& body : walk.bodies) {
    std::vector<tf::ItemSpan> spans = body.items;
    // Comments are merged with the items so that a gap ends where a comment begins. They are
    // appended behind the items, hence the sort: out of order, prev would jump back and the gaps
    // would be wrong.
    spans.insert(spans.end(), body.gap_comments.begin(), body.gap_comments.end());
    std::sort(spans.begin(), spans.end(), [](auto& a, auto& b) { return a.start < b.start; });
    uint64_t prev = body.start;
    for (const tf::ItemSpan& span : spans) {
      // Gaps that begin before the directive's end are passed over, which also leaves out the body
      // of the first paragraph.
      if (prev >= off_end) {
        EXPECT_TRUE(tolvo_test::is_protected(walk.protected_ranges, prev, span.start)) << "gap at " << prev;
      }
      prev = span.end;
    }
    // The last gap, from the final span to the end of the body, has no span after it and so needs
    // its own check. For a body without spans it is the only one.
    if (prev >= off_end) {
      EXPECT_TRUE(tolvo_test::is_protected(walk.protected_ranges, prev, body.end));
    }
  }
  // No position filter is needed here, since the one element ahead of the directive has no
  // attributes.
  for (const tolvo_test::WalkedAttribute& attr : walk.attributes) {
    EXPECT_FALSE(attr.enabled) << attr.span.start;
  }
  for (const auto& [key, entry] : walk.comments.rows()) {
    // The directive itself starts at 11 and is skipped here: what it disables begins only after
    // it.
    if (key.start < off_end) continue;
    EXPECT_TRUE(tolvo_test::is_protected(walk.protected_ranges, key.start, key.end)) << entry.text;
  }
  // Every text and expression token after it.
  for (const std::string_view needle : {"text", "{{ a }}", "{{ z }}", "{{ q }}", " tail", "b", "r"}) {
    // Only the first hit after the directive is checked. The single letters work because no
    // earlier tag or attribute in that region contains "b" or "r"; adding one to the source would
    // move the check to other bytes.
    const size_t at = source.find(needle, off_end);
    EXPECT_TRUE(tolvo_test::is_protected(walk.protected_ranges, at, at + needle.size())) << needle;
  }
  // The first body is the top level, and its last item is the text " tail".
  EXPECT_FALSE(walk.bodies.front().item_enabled.back());
}

}  // namespace
