// The embedded-format protocol: plans of formatted templates, the shapes and
// checks of provider replies, and the composition of formatted bodies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tolvo_template_formatter/embedded_format.h"

namespace {

namespace tf = tolvo::template_formatter;
using Lang = tf::EmbeddedLanguage;
using Kind = tf::TemplateFormatErrorKind;

// Uses EXPECT rather than ASSERT because ASSERT macros need a function that returns void. On
// failure the caller gets an empty plan, so its own size checks stop it before it indexes into
// requests or notices.
tf::EmbeddedFormatPlan plan_of(std::string formatted) {
  auto plan = tf::plan_embedded_format(formatted);
  EXPECT_TRUE(plan.has_value()) << formatted << ": " << (plan ? "" : plan.error().message);
  return plan ? std::move(*plan) : tf::EmbeddedFormatPlan{};
}

// A request as the tests spell it.
struct Req {
  std::string id;
  // What the provider is sent: the body without its blank ends and common indentation, so it can
  // differ from the raw slice between start and end.
  std::string provider_input;
  // start and end are half-open byte offsets into the formatted text. indent is the column the
  // body's lines are moved to, not the column of the element.
  uint64_t start, end, indent;
  std::string newline;
  Lang language;
};

// A notice as the tests spell it.
struct Note {
  std::string_view code;
  std::string message;
  std::string id;
  Lang language;
};

// These texts are matched exactly. The alternate-language, multiline and sentinel notices share
// one code, kNoticeLanguageUnsupported, so only the message tells those three reasons apart.
constexpr std::string_view kSuppressed = "embedded body is protected by a formatter directive";
constexpr std::string_view kAlternate = "embedded body has an alternate or dynamic language";
constexpr std::string_view kInterpolation =
    "embedded body contains Tolvo interpolation or comment syntax without a context-safe placeholder adapter";
constexpr std::string_view kMultiline =
    "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely";
constexpr std::string_view kSentinel =
    "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely";

TEST(EmbeddedPlanId, DigestOfFormatIdentifierZeroByteAndText) {
  // Python: hashlib.sha256(b"tolvo-embedded-format-plan-v1\0" + text).hexdigest()
  EXPECT_EQ(tf::embedded_plan_id("<p>a</p>\n"),
            "sha256:7cb3baaaa6655a28c5d1a0fb891118de0ef49460b5f7191705f86415cdb01679");
  // An empty text still has an ID of its own, because the identifier and the zero byte are hashed
  // in front of it.
  EXPECT_EQ(tf::embedded_plan_id(""), "sha256:85c60cc8258abaa5b82e10b72f7a86b9f75e44c28831cfc40681419d377f4535");
  // The final line break counts, so a reply made for one text cannot be matched to a plan whose
  // text differs only there.
  EXPECT_NE(tf::embedded_plan_id("<p>a</p>"), tf::embedded_plan_id("<p>a</p>\n"));
}

// Takes texts that are already formatted and checks that planning returns them untouched, with
// each non-blank script or style body listed either as a request or as a notice.
TEST(EmbeddedFormatPlan, BodiesBecomeRequestsOrNotices) {
  // Offsets count bytes of the whole text. In the second case "<script>" puts x() at 8 to 11; the
  // end tag (9 bytes) and the line break lead to 21, and "<style>" (7 bytes) puts a{} at 28 to 31.
  // A "\r\n" counts as two bytes, which is why the style body inside the CRLF div starts at 16 (7
  // + 2 + 7).
  const struct {
    std::string formatted;
    std::vector<Req> requests;
    std::vector<Note> notices;
  } cases[] = {
      {"<div><p>a</p></div>\n", {}, {}},
      // One index for both kinds, counted over every body.
      {"<script>x()</script>\n<style>a{}</style>\n",
       {{"script-body-0", "x()", 8, 11, 2, "\n", Lang::JavaScript},
        {"style-body-1", "a{}", 28, 31, 2, "\n", Lang::Css}},
       {}},
      {"<script type=\"text/template\">x</script>\n<script>y()</script>\n",
       {{"script-body-1", "y()", 48, 51, 2, "\n", Lang::JavaScript}},
       {{tf::kNoticeLanguageUnsupported, std::string(kAlternate), "script-body-0", Lang::Other}}},
      // A blank body is neither requested nor noticed, but uses its index.
      {"<script>\n  \n</script>\n<style>b{}</style>\n",
       {{"style-body-1", "b{}", 29, 32, 2, "\n", Lang::Css}},
       {}},
      {"<div>\n  <script>\n    x();\n      y();\n  </script>\n</div>\n",
       {{"script-body-0", "x();\n  y();", 16, 39, 4, "\n", Lang::JavaScript}},
       {}},
      {"<div>\r\n  <style>a{}</style>\r\n</div>\r\n",
       {{"style-body-0", "a{}", 16, 19, 4, "\r\n", Lang::Css}},
       {}},
      {"<p>\r</p>\r<script>a()</script>\r", {{"script-body-0", "a()", 17, 20, 2, "\r", Lang::JavaScript}}, {}},
      // Template syntax anywhere in the body, strings included.
      {"<script>var s = \"{{ x }}\";</script>\n",
       {},
       {{tf::kNoticeInterpolationUnsupported, std::string(kInterpolation), "script-body-0", Lang::JavaScript}}},
      {"<style>/* {# c #} */</style>\n",
       {},
       {{tf::kNoticeInterpolationUnsupported, std::string(kInterpolation), "style-body-0", Lang::Css}}},
      {"<script>\n  #!/usr/bin/env node\n  x()\n</script>\n",
       {},
       {{tf::kNoticeLanguageUnsupported, std::string(kSentinel), "script-body-0", Lang::JavaScript}}},
      {"<style>@CHARSET \"utf-8\";</style>\n",
       {},
       {{tf::kNoticeLanguageUnsupported, std::string(kSentinel), "style-body-0", Lang::Css}}},
      {"<script>var t = `a\nb`;</script>\n",
       {},
       {{tf::kNoticeLanguageUnsupported, std::string(kMultiline), "script-body-0", Lang::JavaScript}}},
      // Suppression wins over the language, and keeps the body's language.
      {"{# fmt: off #}\n<script type=\"text/template\">x</script>\n<script>y()</script>\n{# fmt: on #}\n",
       {},
       {{tf::kNoticeSuppressed, std::string(kSuppressed), "script-body-0", Lang::Other},
        {tf::kNoticeSuppressed, std::string(kSuppressed), "script-body-1", Lang::JavaScript}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formatted);
    const tf::EmbeddedFormatPlan plan = plan_of(c.formatted);
    EXPECT_EQ(plan.formatted_source, c.formatted);
    EXPECT_EQ(plan.id, tf::embedded_plan_id(c.formatted));
    // ASSERT, because the loop below indexes plan.requests by the expected count and would read
    // past the end of a shorter list.
    ASSERT_EQ(plan.requests.size(), c.requests.size());
    for (size_t i = 0; i < c.requests.size(); ++i) {
      const tf::EmbeddedFormatRequest& got = plan.requests[i];
      const Req& want = c.requests[i];
      EXPECT_EQ(got.request_id, want.id);
      EXPECT_EQ(got.provider_input, want.provider_input);
      // The raw slice keeps the whitespace that provider_input drops. For the script nested in a
      // div it is the 23 bytes from 16 to 39, with the line breaks and indentation around x(); and
      // y();, while provider_input is "x();\n  y();": the common four spaces are gone and the two
      // extra ones before y() stay.
      EXPECT_EQ(got.body, c.formatted.substr(want.start, want.end - want.start));
      EXPECT_EQ(std::pair(got.start, got.end), std::pair(want.start, want.end));
      // Two more than the indentation of the element's line: 2 for an element at the margin, 4 for
      // one indented by two spaces. It holds for a body written inline too, since composing puts
      // that body on lines of its own.
      EXPECT_EQ(got.indent, want.indent);
      // Taken from the text's own line breaks, so a spliced body does not mix "\n" into a "\r\n"
      // or "\r" document.
      EXPECT_EQ(got.newline, want.newline);
      EXPECT_EQ(got.language, want.language);
      EXPECT_EQ(got.variant, want.language == Lang::Css ? tf::EmbeddedVariant::Style : tf::EmbeddedVariant::Script);
    }
    ASSERT_EQ(plan.notices.size(), c.notices.size());
    for (size_t i = 0; i < c.notices.size(); ++i) {
      // Compares whole notices, built by the same helper the planner's callers can use, so code,
      // message, ID and language must all agree.
      EXPECT_EQ(plan.notices[i], tf::make_embedded_notice(c.notices[i].code, c.notices[i].message, c.notices[i].id,
                                                          c.notices[i].language));
    }
  }
}

// A body can contain the start of its own element's tag without being ended by it. Such a body
// gets a notice, because once it is reframed the text around the delimiter could be read
// differently.
TEST(EmbeddedFormatPlan, BodiesHoldingTheirElementsDelimitersAreNotOffered) {
  // Body 0 holds "</script" followed by x, which does not close the element, and body 1 shows that
  // the match ignores case. Body 2 opens a script tag after "<!--". Body 3 holds the same kind of
  // script markup inside a style element, where it is not that element's delimiter, so it is still
  // offered.
  const tf::EmbeddedFormatPlan plan =
      plan_of("<script>a</scriptx>b</script>\n<style>a{}</STYLEx>b{}</style>\n<script><!-- <script></script>\n"
              "<style>b{content:'<!-- <script </script>'}</style>\n");
  ASSERT_EQ(plan.requests.size(), 1u);
  // The index is 3 although this is the only request, since the three refused bodies used 0 to 2.
  EXPECT_EQ(plan.requests[0].request_id, "style-body-3");
  const std::string_view message = tf::kNoticeMarkupDelimiter;
  EXPECT_EQ(plan.notices, (std::vector{
                              tf::make_embedded_notice(tf::kNoticeLanguageUnsupported, message, "script-body-0",
                                                       Lang::JavaScript),
                              tf::make_embedded_notice(tf::kNoticeLanguageUnsupported, message, "style-body-1",
                                                       Lang::Css),
                              tf::make_embedded_notice(tf::kNoticeLanguageUnsupported, message, "script-body-2",
                                                       Lang::JavaScript),
                          }));
}

// An identity reply hands provider_input back as the formatted text. The in-place offer keeps a
// request only if splicing such a reply leaves the rest of the layout where it is; otherwise the
// request turns into a notice.
TEST(EmbeddedFormatPlan, InPlaceOnlyWithdrawsBodiesTheIdentityReplyWouldMove) {
  // The formatter's own layout of `<script>z</script>l<p e="\n"></p>`: the
  // spliced body would move the start tag its attribute is aligned to.
  const std::string moving = "<script>z</script>l<p\n                     e=\"\n\"\n                   ></p>";
  const std::string in_place = "<div>\n  <script>\n    z\n  </script>\n</div>\n";
  // The default offer does request this body, which shows that the notice below comes from
  // InPlaceOnly and not from the body itself.
  ASSERT_EQ(plan_of(moving).requests.size(), 1u);
  auto plan = tf::plan_embedded_format(moving, tf::EmbeddedOffer::InPlaceOnly);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_TRUE(plan->requests.empty());
  EXPECT_EQ(plan->notices, (std::vector{tf::make_embedded_notice(
                               tf::kNoticeLanguageUnsupported, tf::kNoticeMovesLayout, "script-body-0",
                               Lang::JavaScript)}));
  // With no requests left there is nothing to splice, so composing gives back the plan's text byte
  // for byte.
  EXPECT_EQ(tf::compose_identity_replies(*plan), moving);

  plan = tf::plan_embedded_format(in_place, tf::EmbeddedOffer::InPlaceOnly);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  ASSERT_EQ(plan->requests.size(), 1u);
  EXPECT_TRUE(plan->notices.empty());
  // The body is already framed as composing would write it: z at indent 4, then the end tag at
  // column 2. The splice therefore replaces the bytes with equal ones.
  EXPECT_EQ(tf::compose_identity_replies(*plan), in_place);
}

// Covers preparation from unformatted source through to the finished text. The formatted source of
// the plan may differ from plain formatting when the splice would move what follows a body.
TEST(PrepareEmbeddedFormat, PlanIsLaidOutAsTheIdentityRepliesCompose) {
  // The body goes onto lines of its own in the plan's text, so the
  // expression after it, measured from its column, is laid out where it
  // stays once the body is spliced in (after "<script>z</script>" it does
  // not fit its room and breaks; after "</script>" it fits on a line of its
  // own, the element written over lines already).
  const std::string sum = "value_0 + value_1 + value_2 + value_3 + value_4 + value_5 + value_6 + value_7 + x1";
  auto plan = tf::prepare_embedded_format("<script>z</script>{{ " + sum + " }}");
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  // After the splice "</script>" is 9 wide, so "}}" lines up at column 9 and the sum starts at 11.
  // The sum is 82 characters long and ends at column 93; hung from the inline element, 18 wide, it
  // would end at 102.
  EXPECT_EQ(plan->formatted_source, "<script>\n  z\n</script>{{\n           " + sum + "\n         }}");
  ASSERT_EQ(plan->requests.size(), 1u);
  // The plan's text already equals its own identity composition, so a provider that changes
  // nothing causes no further edit.
  EXPECT_EQ(tf::compose_identity_replies(*plan), plan->formatted_source);
  // The reply must carry the ID of this plan and the request's own ID. Its text is provider_input,
  // not the raw body, which by now includes the framing line breaks.
  std::vector<tf::EmbeddedResultFields> identity = {
      {"formatted", plan->id, "script-body-0", plan->requests[0].provider_input, std::nullopt, std::nullopt}};
  auto finished = tf::finish_embedded_format(*plan, identity);
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  EXPECT_EQ(finished->text, plan->formatted_source);

  // A start tag after other content on the body's last line hangs its
  // attributes from that line's indentation, which the splice leaves as it
  // is: the plan keeps the formatter's text, and the identity reply
  // composes to a text the formatter keeps.
  plan = tf::prepare_embedded_format("<script>z</script>l<p e=\"\n\"></p>");
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  // Here the plan keeps the body inline, unlike the case above. The attribute is indented by 2
  // from the line's margin and not from the column of "<p", so it stays right wherever the tag
  // ends up on the line.
  EXPECT_EQ(plan->formatted_source, "<script>z</script>l<p\n  e=\"\n\"\n></p>");
  ASSERT_EQ(plan->requests.size(), 1u);
  EXPECT_EQ(tf::compose_identity_replies(*plan), "<script>\n  z\n</script>l<p\n  e=\"\n\"\n></p>");
  // Rebuilt because plan was assigned anew: the old entry refers to the ID and input of the
  // previous plan, and its text fields are views that must not outlive the strings they point to.
  identity = {{"formatted", plan->id, "script-body-0", plan->requests[0].provider_input, std::nullopt, std::nullopt}};
  finished = tf::finish_embedded_format(*plan, identity);
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  // The finished text differs from plan->formatted_source here. Finishing asks that the composed
  // text be stable under the formatter, not that it equal the plan's text.
  EXPECT_EQ(finished->text, tf::compose_identity_replies(*plan));

  // A body whose splice leaves the layout alone keeps the formatter's text.
  plan = tf::prepare_embedded_format("<div><script>f( 1 )</script></div>");
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  // The div's content goes onto its own line, but the spaces in f( 1 ) stay: rewriting the body is
  // left to the provider.
  EXPECT_EQ(plan->formatted_source, "<div>\n  <script>f( 1 )</script>\n</div>");
}

// The expression is never closed, so planning reports the parser's own failure, with kind Syntax
// and its diagnostic. The same text given to finish_embedded_format is reported as ProviderInvalid
// without a diagnostic.
TEST(EmbeddedFormatPlan, UnparsableTextFailsWithTheParsersDiagnostic) {
  auto plan = tf::plan_embedded_format("<p>{{ </p>");
  ASSERT_FALSE(plan.has_value());
  EXPECT_EQ(plan.error().kind, Kind::Syntax);
  EXPECT_TRUE(plan.error().diagnostic.has_value());
}

// Replies to the plan of one script body "x()" at (8, 11).
class EmbeddedFinish : public ::testing::Test {
 protected:
  // Built afresh for each test, since gtest constructs a new fixture object per test.
  tf::EmbeddedFormatPlan plan = plan_of("<script>x()</script>\n");

  // The fields returned hold views of text and provider, so pass literals or strings that outlive
  // the call to compose.
  tf::EmbeddedResultFields formatted(std::optional<std::string_view> text, std::optional<std::string_view> provider = {}) {
    return {"formatted", plan.id, "script-body-0", text, provider, std::nullopt};
  }

  std::expected<tf::EmbeddedComposition, tf::TemplateFormatFailure> compose(
      const std::vector<tf::EmbeddedResultFields>& results) {
    return tf::compose_embedded_results(plan, results);
  }
};

// Reads replies on their own, with no plan at hand: the IDs "p" and "r" match nothing and are only
// carried through.
TEST_F(EmbeddedFinish, ShapeRulesOfEachStatus) {
  using std::nullopt;
  // Where a reply breaks two rules, the table fixes which one is named. A formatted reply with a
  // message and no text is refused for the message, and an error reply with text and no message is
  // refused for the text. Absent and empty differ: "" is accepted as formatted text and as a
  // message. Status names are case-sensitive.
  const struct {
    tf::EmbeddedResultFields fields;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{"formatted", "p", "r", "t", "prov", nullopt}, nullptr},
      {{"formatted", "p", "r", "", nullopt, nullopt}, nullptr},
      {{"formatted", "p", "r", "t", nullopt, "m"}, "a formatted embedded result cannot carry an error message"},
      {{"formatted", "p", "r", nullopt, nullopt, "m"}, "a formatted embedded result cannot carry an error message"},
      {{"formatted", "p", "r", nullopt, "prov", nullopt}, "a formatted embedded result requires text"},
      {{"unchanged", "p", "r", nullopt, nullopt, nullopt}, nullptr},
      {{"unchanged", "p", "r", nullopt, "prov", nullopt}, "an unchanged embedded result cannot carry output fields"},
      {{"unchanged", "p", "r", nullopt, nullopt, "m"}, "an unchanged embedded result cannot carry output fields"},
      {{"error", "p", "r", nullopt, nullopt, "m"}, nullptr},
      {{"error", "p", "r", "t", nullopt, nullopt}, "an error embedded result cannot carry formatted output"},
      {{"error", "p", "r", nullopt, "prov", "m"}, "an error embedded result cannot carry formatted output"},
      {{"error", "p", "r", nullopt, nullopt, nullopt}, "an error embedded result requires a message"},
      {{"unavailable", "p", "r", nullopt, nullopt, ""}, nullptr},
      {{"unavailable", "p", "r", "t", nullopt, "m"}, "an unavailable embedded result cannot carry formatted output"},
      {{"unavailable", "p", "r", nullopt, nullopt, nullopt}, "an unavailable embedded result requires a message"},
      {{"Formatted", "p", "r", "t", nullopt, nullopt}, "unknown embedded result status Formatted"},
      {{"", "p", "r", nullopt, nullopt, nullopt}, "unknown embedded result status "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fields.status) + " " + (c.refusal ? c.refusal : "accepted"));
    auto read = tf::read_embedded_result(c.fields);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->plan_id, "p");
      EXPECT_EQ(read->request_id, "r");
      continue;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.refusal);
    EXPECT_EQ(read.error().kind, Kind::ProviderInvalid);
    // A malformed reply cannot be tied to a body yet, so the failure points at no place in the
    // source.
    EXPECT_FALSE(read.error().range.has_value());
  }
  // The variant carries what its status may carry.
  auto read = tf::read_embedded_result({"formatted", "p", "r", "t", "prov", std::nullopt});
  ASSERT_TRUE(read.has_value());
  // Points into read, so it must not be used after read is assigned again below.
  const auto* body = std::get_if<tf::EmbeddedFormatted>(&read->outcome);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->text, "t");
  EXPECT_EQ(body->provider, "prov");
  read = tf::read_embedded_result({"unavailable", "p", "r", std::nullopt, std::nullopt, "late"});
  ASSERT_TRUE(read.has_value());
  ASSERT_TRUE(std::holds_alternative<tf::EmbeddedUnavailable>(read->outcome));
  EXPECT_EQ(std::get<tf::EmbeddedUnavailable>(read->outcome).message, "late");
}

// Formatted text is normalised before it is framed. In the second case the common four spaces are
// dropped, then each line gets the request's indent of 2, so b(); moves from column 6 to 4. An
// empty line inside the body gets the indent as well, which leaves two spaces on it.
TEST_F(EmbeddedFinish, FormattedBodiesAreReindentedInPlace) {
  const struct {
    std::optional<std::string_view> text;
    const char* composed;
  } cases[] = {
      {"a();\n\nb();", "<script>\n  a();\n  \n  b();\n</script>\n"},
      // Line breaks normalised, blank ends and common indentation dropped.
      {"\r\n    if (a) {\r\n      b();\r\n    }\r\n\r\n", "<script>\n  if (a) {\n    b();\n  }\n</script>\n"},
      // Nothing left: the element keeps no body.
      {"", "<script></script>\n"},
      {" \n\t\n", "<script></script>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.composed);
    auto composed = compose({formatted(c.text, "p")});
    ASSERT_TRUE(composed.has_value()) << composed.error().message;
    EXPECT_EQ(composed->text, c.composed);
    EXPECT_TRUE(composed->notices.empty());
    // The provider is recorded even when its output is blank and the element ends up without a
    // body.
    EXPECT_EQ(composed->providers, std::vector<std::string>{"p"});
  }
}

// Both statuses leave the raw bytes alone, so the inline x() is not moved to lines of its own.
// Being unavailable is not a failure of the whole composition: it adds a notice with the reply's
// message, whereas an error reply makes composing fail.
TEST_F(EmbeddedFinish, UnchangedAndUnavailableKeepTheBody) {
  auto unchanged = compose({{"unchanged", plan.id, "script-body-0", std::nullopt, std::nullopt, std::nullopt}});
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(unchanged->text, plan.formatted_source);
  EXPECT_TRUE(unchanged->notices.empty() && unchanged->providers.empty());

  auto unavailable = compose({{"unavailable", plan.id, "script-body-0", std::nullopt, std::nullopt, "timeout"}});
  ASSERT_TRUE(unavailable.has_value());
  EXPECT_EQ(unavailable->text, plan.formatted_source);
  EXPECT_EQ(unavailable->notices, std::vector{tf::make_embedded_notice(tf::kNoticeProviderUnavailable, "timeout",
                                                                       "script-body-0", Lang::JavaScript)});
}

// The four bodies share one index: the template script takes 0 and becomes a notice, which leaves
// requests 1, 2 and 3.
TEST(EmbeddedFinishMany, NoticesFollowThePlansOwnAndProvidersAreSortedOnce) {
  const tf::EmbeddedFormatPlan plan = plan_of(
      "<script type=\"text/template\">t</script>\n<script>a()</script>\n<style>b{}</style>\n<div>\n"
      "  <script>c()</script>\n</div>\n");
  ASSERT_EQ(plan.requests.size(), 3u);
  // ASSERT, since plan.notices[0] is read further down.
  ASSERT_EQ(plan.notices.size(), 1u);
  // Results in another order than the requests.
  const std::vector<tf::EmbeddedResultFields> results = {
      {"formatted", plan.id, "script-body-3", "c(1)", "b", std::nullopt},
      {"unavailable", plan.id, "style-body-2", std::nullopt, std::nullopt, "no css"},
      {"formatted", plan.id, "script-body-1", "a(1)", "a", std::nullopt},
  };
  auto composed = tf::compose_embedded_results(plan, results);
  ASSERT_TRUE(composed.has_value()) << composed.error().message;
  // Replies are placed by request ID, not by position in the list. The c() script sits at column
  // 2, so its body goes to 4 and its end tag back to 2, while the style body stays inline because
  // its provider was unavailable.
  EXPECT_EQ(composed->text,
            "<script type=\"text/template\">t</script>\n<script>\n  a(1)\n</script>\n<style>b{}</style>\n<div>\n"
            "  <script>\n    c(1)\n  </script>\n</div>\n");
  ASSERT_EQ(composed->notices.size(), 2u);
  EXPECT_EQ(composed->notices[0], plan.notices[0]);
  EXPECT_EQ(composed->notices[1],
            tf::make_embedded_notice(tf::kNoticeProviderUnavailable, "no css", "style-body-2", Lang::Css));
  // Sorted by name: the replies named "b" first.
  EXPECT_EQ(composed->providers, (std::vector<std::string>{"a", "b"}));

  const std::vector<tf::EmbeddedResultFields> three = {
      {"formatted", plan.id, "script-body-1", "a()", "b", std::nullopt},
      {"formatted", plan.id, "style-body-2", "b{}", "a", std::nullopt},
      {"formatted", plan.id, "script-body-3", "c()", "b", std::nullopt},
  };
  composed = tf::compose_embedded_results(plan, three);
  ASSERT_TRUE(composed.has_value()) << composed.error().message;
  // Two replies name "b" and one names "a", so the list has one entry for each name and not one
  // per reply.
  EXPECT_EQ(composed->providers, (std::vector<std::string>{"a", "b"}));
  // Composing the same plan and replies twice must give equal results, so a caller may reuse a
  // plan.
  auto again = tf::compose_embedded_results(plan, three);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*composed, *again) << "the plan is only read";
}

// Together the count, unknown-ID and duplicate checks ensure that each request has exactly one
// reply: with two replies for two requests, a repeated ID would mean that the other request went
// unanswered.
TEST(EmbeddedFinishMany, ReplyToRequestMatchingRefusals) {
  const tf::EmbeddedFormatPlan plan =
      plan_of("<script type=\"text/template\">x</script>\n<script>y()</script>\n<script>z()</script>\n");
  ASSERT_EQ(plan.requests.size(), 2u);
  auto unchanged = [&](std::string_view plan_id, std::string_view request_id) {
    return tf::EmbeddedResultFields{"unchanged", plan_id, request_id, std::nullopt, std::nullopt, std::nullopt};
  };
  // Kept in a named variable because the reply fields are views; a temporary string would be gone
  // before the loop reads them.
  const std::string other_plan = tf::embedded_plan_id("other");
  // script-body-0 is a body of this plan, but it was only noticed and not requested, so a reply to
  // it counts as unknown. The wrong-plan case has the right count, because the count is checked
  // before the plan IDs.
  const struct {
    std::vector<tf::EmbeddedResultFields> results;
    const char* message;
  } cases[] = {
      {{}, "embedded result count 0 does not match request count 2"},
      {{unchanged(plan.id, "script-body-1")}, "embedded result count 1 does not match request count 2"},
      // The shape of every reply comes before the count.
      {{{"bad", plan.id, "x", std::nullopt, std::nullopt, std::nullopt}}, "unknown embedded result status bad"},
      {{unchanged(plan.id, "script-body-1"), unchanged(other_plan, "script-body-2")},
       "embedded result belongs to a different plan"},
      {{unchanged(plan.id, "script-body-0"), unchanged(plan.id, "script-body-1")},
       "unknown embedded region ID script-body-0"},
      {{unchanged(plan.id, "script-body-2"), unchanged(plan.id, "script-body-2")},
       "duplicate embedded result for script-body-2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto composed = tf::compose_embedded_results(plan, c.results);
    ASSERT_FALSE(composed.has_value());
    EXPECT_EQ(composed.error().message, c.message);
    EXPECT_EQ(composed.error().kind, Kind::ProviderInvalid);
    EXPECT_FALSE(composed.error().range.has_value());
    EXPECT_FALSE(composed.error().diagnostic.has_value());
  }
}

// These replies are well formed and match the request, so the refusal is about the output itself
// and can name the body it was meant for.
TEST_F(EmbeddedFinish, ProviderOutputChecksCarryTheRequestsRange) {
  // The end tag is matched without regard to case and without needing ">", and string literals are
  // no exception. The messages spell it in lower case whatever the output had. In the last case
  // the sentinel is found behind a blank line and indentation, which framing would have removed.
  const struct {
    tf::EmbeddedResultFields fields;
    const char* message;
  } cases[] = {
      {{"error", plan.id, "script-body-0", std::nullopt, std::nullopt, "boom"}, "provider failed for script-body-0: boom"},
      {formatted("a();</SCRIPT>"), "provider output for script-body-0 contains forbidden delimiter </script"},
      {formatted("s = '</scripT'"), "provider output for script-body-0 contains forbidden delimiter </script"},
      {formatted("a = '{{'"), "provider output for script-body-0 contains forbidden Tolvo delimiter {{"},
      {formatted("a = '{#'"), "provider output for script-body-0 contains forbidden Tolvo delimiter {#"},
      {formatted("var t = `a\nb`;"),
       "provider output for script-body-0 contains language bytes that cannot be reframed safely"},
      {formatted("/* a\n b */"), "provider output for script-body-0 contains language bytes that cannot be reframed safely"},
      {formatted("\n  #!node\n  x()"), "provider output for script-body-0 contains language bytes that cannot be reframed safely"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto composed = compose({c.fields});
    ASSERT_FALSE(composed.has_value());
    EXPECT_EQ(composed.error().message, c.message);
    EXPECT_EQ(composed.error().kind, Kind::ProviderInvalid);
    // The range is that of the body in the plan's text, not a position inside the provider's
    // output.
    EXPECT_EQ(composed.error().range, std::pair(uint64_t{8}, uint64_t{11}));
  }
}

// The forbidden end tag depends on the element that holds the body: "</SCRIPT>" passes inside a
// style element, while "</Style" is refused even without its closing bracket.
TEST(EmbeddedFinishMany, EndTagCheckFollowsTheElement) {
  const tf::EmbeddedFormatPlan plan = plan_of("<style>a{}</style>\n");
  ASSERT_EQ(plan.requests.size(), 1u);
  const std::vector<tf::EmbeddedResultFields> script_tag = {
      {"formatted", plan.id, "style-body-0", "a{content:'</SCRIPT>'}", std::nullopt, std::nullopt}};
  auto composed = tf::compose_embedded_results(plan, script_tag);
  ASSERT_TRUE(composed.has_value()) << composed.error().message;
  EXPECT_EQ(composed->text, "<style>\n  a{content:'</SCRIPT>'}\n</style>\n");
  const std::vector<tf::EmbeddedResultFields> style_tag = {
      {"formatted", plan.id, "style-body-0", "a{content:'</Style'}", std::nullopt, std::nullopt}};
  composed = tf::compose_embedded_results(plan, style_tag);
  ASSERT_FALSE(composed.has_value());
  EXPECT_EQ(composed.error().message, "provider output for style-body-0 contains forbidden delimiter </style");
}

TEST(EmbeddedFinishMany, OverlappingRequestsAreRefused) {
  // Only a plan made by hand can overlap; touching ranges are fine.
  tf::EmbeddedFormatPlan plan{"sha256:x", "0123456789", {}, {}};
  auto request = [](std::string id, uint64_t start, uint64_t end) {
    // With indent 0 and "\n", a reply of "x" composes to "\nx\n".
    return tf::EmbeddedFormatRequest{std::move(id), "", "", "\n", start, end, 0, Lang::JavaScript,
                                     tf::EmbeddedVariant::Script};
  };
  // Reads plan.requests at the time of the call, so it must run after the requests are set.
  auto replies = [&] {
    std::vector<tf::EmbeddedResultFields> out;
    // Bound by reference because the reply fields view the request ID; a copy made for each turn
    // of the loop would leave them dangling.
    for (const auto& r : plan.requests)
      out.push_back({"formatted", plan.id, r.request_id, "x", std::nullopt, std::nullopt});
    return out;
  };
  // Listed out of source order on purpose. Bytes 2 to 4 and 4 to 6 touch at 4 without sharing a
  // byte, so the result is "01", two framed bodies in source order, then "6789".
  plan.requests = {request("b", 4, 6), request("a", 2, 4)};
  auto composed = tf::compose_embedded_results(plan, replies());
  ASSERT_TRUE(composed.has_value()) << composed.error().message;
  EXPECT_EQ(composed->text, "01\nx\n\nx\n6789");
  // Both ranges cover byte 4 (2 to 5 and 4 to 6), so no order of splicing could honour both.
  plan.requests = {request("a", 2, 5), request("b", 4, 6)};
  composed = tf::compose_embedded_results(plan, replies());
  ASSERT_FALSE(composed.has_value());
  EXPECT_EQ(composed.error().message, "embedded replacement ranges overlap");
  EXPECT_FALSE(composed.error().range.has_value());
}

// Finishing composes the replies and then requires that the formatter parse the result and give it
// back unchanged.
TEST(EmbeddedFinishMany, ComposedTextMustBeTheFormattersOwnFixedPoint) {
  const tf::EmbeddedFormatPlan plan = plan_of("<script>x()</script>\n");
  const std::vector<tf::EmbeddedResultFields> results = {
      {"formatted", plan.id, "script-body-0", "a();", "p", std::nullopt}};
  auto finished = tf::finish_embedded_format(plan, results);
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  EXPECT_EQ(finished->text, "<script>\n  a();\n</script>\n");

  // Plans made by hand whose text the formatter would not give back as it is.
  tf::EmbeddedFormatPlan unstable{"sha256:x", "<div><p>a</p></div>", {}, {}};
  finished = tf::finish_embedded_format(unstable, {});
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().message, "composed embedded output changed the stable outer Tolvo layout");
  EXPECT_FALSE(finished.error().range.has_value());

  tf::EmbeddedFormatPlan broken{"sha256:x", "<p>{{ </p>", {}, {}};
  finished = tf::finish_embedded_format(broken, {});
  ASSERT_FALSE(finished.has_value());
  // Only the start of the message is fixed, as the rest is the parser's own wording.
  EXPECT_TRUE(finished.error().message.starts_with("composed embedded output failed Tolvo validation: Parse error: "))
      << finished.error().message;
  EXPECT_EQ(finished.error().kind, Kind::ProviderInvalid);
  // The parser's range is kept, but its diagnostic is dropped and the kind becomes
  // ProviderInvalid.
  EXPECT_TRUE(finished.error().range.has_value());
  EXPECT_FALSE(finished.error().diagnostic.has_value());
}

// Checks the framing alone: a line break, the lines at the indent, then a line break and the end
// tag's column, which is the indent less 2.
TEST(ComposeBody, IndentsEveryLineAndClosesAtTheElementsColumn) {
  auto request = [](uint64_t indent, std::string newline) {
    return tf::EmbeddedFormatRequest{"r", "", "", std::move(newline), 0, 0, indent, Lang::Css,
                                     tf::EmbeddedVariant::Style};
  };
  EXPECT_EQ(tf::compose_body("a();\n\nb();", request(2, "\n")), "\n  a();\n  \n  b();\n");
  // The common indentation of 2 is dropped before 6 is added, so b:c lands at 8, and the end tag's
  // column is 4. The "\n" breaks of the input become the request's "\r\n".
  EXPECT_EQ(tf::compose_body("  a{\n    b:c\n  }", request(6, "\r\n")), "\r\n      a{\r\n        b:c\r\n      }\r\n    ");
  // An indent below 2 must close at column 0; an unsigned subtraction without a lower bound would
  // wrap round to a huge count.
  EXPECT_EQ(tf::compose_body("a\rb", request(1, "\r")), "\r a\r b\r");
  // Blank output yields an empty string with no frame, so the start and end tags meet.
  EXPECT_EQ(tf::compose_body("\n\n", request(4, "\n")), "");
}

// Wrapping puts a prefix before the inner message and replaces the kind, here Syntax, with
// ProviderInvalid.
TEST(EmbeddedFailures, ValidationFailureKeepsOnlyTheRange) {
  tolvo::template_parser::ParseDiagnostic diagnostic;
  diagnostic.message = "Parse error: x";
  tf::TemplateFormatFailure inner{std::pair<uint64_t, uint64_t>{3, 9}, "Parse error: x", diagnostic, Kind::Syntax};
  const tf::TemplateFormatFailure outer = tf::validation_failure(std::move(inner));
  EXPECT_EQ(outer.message, "composed embedded output failed Tolvo validation: Parse error: x");
  EXPECT_EQ(outer.range, std::pair(uint64_t{3}, uint64_t{9}));
  EXPECT_FALSE(outer.diagnostic.has_value());
  EXPECT_EQ(outer.kind, Kind::ProviderInvalid);
  // An inner failure without a range stays without one; no placeholder range is made up.
  const tf::TemplateFormatFailure plain = tf::validation_failure(tf::TemplateFormatFailure::invariant("m"));
  EXPECT_FALSE(plain.range.has_value());
  EXPECT_EQ(tf::provider_invalid_failure("m").kind, Kind::ProviderInvalid);
}

}  // namespace
