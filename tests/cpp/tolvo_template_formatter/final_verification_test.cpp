// The checks a formatted template must pass, each fed hand-made outputs and
// inventories so that every refusal is reached with its exact message.
#include "tolvo_template_formatter/final_verification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tf::CommentKind;

// The inventory of `source` with only its comment map filled.
tf::SourceInventory comments_of(std::string_view source) {
  // A source that does not parse is recorded as a test failure and gives an empty inventory, so
  // the caller still runs on but cannot pass unnoticed.
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  EXPECT_TRUE(parsed.has_value()) << source;
  tf::SourceInventory inventory;
  if (parsed) inventory.comments = tf::CommentMap::from_comments(parsed->comments);
  return inventory;
}

// "ok", or the failure as "kind range: message".
template <class T>
std::string outcome(const std::expected<T, tf::TemplateFormatFailure>& result) {
  // Flattens a result to one string so that a table row can state kind, range and message
  // together. A range is printed only when there is one, as in "SourceSpan 3..5: ...", so an
  // expected string without numbers also asserts that the failure has no range.
  if (result) return "ok";
  const tf::TemplateFormatFailure& failure = result.error();
  // A failure passed through here must carry no parse diagnostic, even where its message quotes a
  // parse error.
  EXPECT_FALSE(failure.diagnostic.has_value());
  // Kinds besides these two print as "other", which no expected string begins with, so such a
  // failure shows up as a mismatch.
  std::string out = failure.kind == tf::TemplateFormatErrorKind::Invariant    ? "Invariant"
                    : failure.kind == tf::TemplateFormatErrorKind::SourceSpan ? "SourceSpan"
                                                                              : "other";
  if (failure.range) out += " " + std::to_string(failure.range->first) + ".." + std::to_string(failure.range->second);
  return out + ": " + failure.message;
}

TEST(CanonicalCommentInventory, TemplateBeforeMarkupThenByBytes) {
  // "\xC3\xA9" (é) sorts after "z": bytes compare as unsigned values.
  const tf::SourceInventory inventory =
      comments_of("<!-- m -->{# z #}<p>{# \xC3\xA9 #}</p>{{ x  # py\n}}<!-- m --->{# z #}");
  // Equal comments are kept, not merged: "{# z #}" is listed twice. The two markup comments agree
  // on "<!-- m --" and differ at the next byte, where "-" (0x2D) sorts before ">" (0x3E), so the
  // longer one comes first. The Python comment "# py" has no entry.
  const std::vector<tf::CanonicalComment> expected = {
      {CommentKind::TemplateComment, "{# z #}"},
      {CommentKind::TemplateComment, "{# z #}"},
      {CommentKind::TemplateComment, "{# \xC3\xA9 #}"},
      {CommentKind::MarkupComment, "<!-- m --->"},
      {CommentKind::MarkupComment, "<!-- m -->"},
  };
  EXPECT_EQ(tf::canonical_comment_inventory(inventory.comments), expected);
}

TEST(CanonicalCommentInventory, PythonCommentsAloneGiveAnEmptyInventory) {
  const tf::SourceInventory inventory = comments_of("<p>{{ x  # first\n  + y  # second\n}}</p>");
  EXPECT_EQ(inventory.comments.size(), 2u);
  // The comment map does hold both Python comments; they are left out when the canonical list is
  // made. That is why the output in the next check may lack them and still be accepted.
  EXPECT_TRUE(tf::canonical_comment_inventory(inventory.comments).empty());
  EXPECT_EQ(outcome(tf::check_comment_inventory(inventory, comments_of("<p>{{ x + y }}</p>"))), "ok");
}

TEST(CommentInventoryCheck, CountsAndTextsMatterButPlacesDoNot) {
  constexpr std::string_view kChanged = "Invariant: formatted template changed the canonical markup comment inventory";
  struct Case {
    std::string_view input;
    std::string_view output;
    std::string_view expected;
  };
  // In the first row the comments change order and the line break is added outside the comment's
  // own marks, so the inventory is equal. The refused rows change a count, a kind, or a byte
  // inside the marks, a "\r\n" turned into "\n" included.
  const Case cases[] = {
      {"{# a #}<p>{# b #}</p><!-- c -->", "<!-- c --><p>{# b #}\n</p>\n{# a #}", "ok"},
      // Two equal comments count twice.
      {"{# a #}<p>{# a #}</p>", "{# a #}<p></p>", kChanged},
      {"{# a #}<p></p>", "{# a #}<p>{# a #}</p>", kChanged},
      {"<!-- a -->", "<!--  a -->", kChanged},
      {"{# a #}", "<!-- a -->", kChanged},
      {"{# a\r\n #}", "{# a\n #}", kChanged},
      // A comment that becomes a Python comment is lost to the inventory.
      {"{# a #}{{ x }}", "{{ x  # a\n}}", kChanged},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(tf::check_comment_inventory(comments_of(c.input), comments_of(c.output))), c.expected)
        << c.input << " -> " << c.output;
}

// Each range is a start, an end that is not included, and a skip flag. The rest of the inventory
// stays empty, so the checks see protected ranges alone.
tf::SourceInventory protecting(std::vector<tf::ProtectedRange> ranges) {
  tf::SourceInventory inventory;
  inventory.protected_ranges = std::move(ranges);
  return inventory;
}

TEST(ProtectedBytes, ReadsEachRangeInOrder) {
  // The literal is split after \xA9 because "e" and "f" are hex digits and would otherwise be read
  // as part of the escape. Bytes 6 and 7 are the two of é, so 4..8 ends on a character boundary.
  // The empty range 4..4 yields an empty entry and is not dropped, which keeps the list in step
  // with the ranges.
  const std::string text = "ab\r\ncd\xC3\xA9" "ef";
  auto bytes = tf::protected_bytes(protecting({{0, 4, 1}, {4, 4, 0}, {4, 8, 0}}), text);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, (std::vector<std::string_view>{"ab\r\n", "", "cd\xC3\xA9"}));
}

TEST(ProtectedBytes, RangesThatCannotBeReadAreSpanFailures) {
  const std::string text = "ab\xC3\xA9" "c";  // é at 2..4
  constexpr std::string_view kUnreadable = "protected formatter range is not valid UTF-8 source";
  struct Case {
    tf::ProtectedRange range;
    std::string_view expected;
  };
  // The text is 5 bytes long. 3..5 starts inside é and 0..3 ends inside it, 4..2 runs backwards,
  // and 4..6 passes the end. 5..5 is empty but lies exactly at the end, which is allowed.
  const Case cases[] = {
      {{3, 5, 0}, "SourceSpan 3..5: "},
      {{0, 3, 1}, "SourceSpan 0..3: "},
      {{4, 2, 0}, "SourceSpan 4..2: "},
      {{4, 6, 0}, "SourceSpan 4..6: "},  // past the end
      {{5, 5, 0}, "ok"},
  };
  for (const Case& c : cases) {
    // The bad range follows a readable one, 0..2, so the expected bounds show that the failure
    // names the range that could not be read and not the first in the list.
    const std::string expected = c.expected == "ok" ? "ok" : std::string(c.expected) + std::string(kUnreadable);
    EXPECT_EQ(outcome(tf::protected_bytes(protecting({{0, 2, 0}, c.range}), text)), expected) << c.range.start;
    // Either side's unreadable range ends the check with its own failure.
    const tf::SourceInventory good = protecting({{0, 2, 0}, {5, 5, 0}});
    // Both sides use the same text, so in the "ok" row the two lists read alike and the check
    // passes. In the other rows the unreadable range must be reported with its own message, not as
    // changed bytes.
    EXPECT_EQ(outcome(tf::check_protected_bytes(text, protecting({{0, 2, 0}, c.range}), text, good)), expected);
    EXPECT_EQ(outcome(tf::check_protected_bytes(text, good, text, protecting({{0, 2, 0}, c.range}))), expected);
  }
}

TEST(ProtectedBytesCheck, ComparesBytesAsWritten) {
  constexpr std::string_view kChanged = "Invariant: formatted template changed protected suppression bytes";
  struct Case {
    std::string_view output;
    std::vector<tf::ProtectedRange> ranges;
    std::string_view expected;
  };
  // The input protects "<b>x</b>" and "a\r\nb".
  const std::string_view input = "<p><b>x</b> a\r\nb</p>";
  // Counted by bytes: "<p>" takes 0..3, "<b>x</b>" takes 3..11, the blank is byte 11, and "a\r\nb"
  // takes 12..16. In the outputs "<p>\n  " is 6 bytes, so the first range starts at 6. Editing a
  // text means recounting its ranges.
  const std::vector<tf::ProtectedRange> input_ranges = {{3, 11, 1}, {12, 16, 0}};
  const Case cases[] = {
      {"<p>\n  <b>x</b> a\r\nb\n</p>", {{6, 14, 1}, {15, 19, 0}}, "ok"},
      // The skip flags play no part.
      {"<p>\n  <b>x</b> a\r\nb\n</p>", {{6, 14, 0}, {15, 19, 1}}, "ok"},
      {"<p>\n  <b>x</b> a\nb\n</p>", {{6, 14, 1}, {15, 18, 0}}, kChanged},
      {"<p>\n  <b>x</b>\n</p>", {{6, 14, 1}}, kChanged},
      {"<p>\n  a\r\nb <b>x</b>\n</p>", {{6, 10, 0}, {11, 19, 1}}, kChanged},
  };
  // Offsets may move freely, since the bytes they select are what is compared, pair by pair. A
  // lost range, a changed line ending or two ranges that trade places are all refused.
  for (const Case& c : cases)
    EXPECT_EQ(outcome(tf::check_protected_bytes(input, protecting(input_ranges), c.output, protecting(c.ranges))),
              c.expected)
        << c.output;
}

TEST(VerbatimBodiesCheck, EqualListsInOrder) {
  constexpr std::string_view kChanged = "Invariant: formatted template changed a verbatim body";
  auto bodies = [](std::vector<std::string> texts) {
    tf::SourceInventory inventory;
    inventory.verbatim_bodies = std::move(texts);
    return inventory;
  };
  // The bodies carry leading blanks and a "\r\n" so that trimming or newline conversion shows as a
  // change. The calls below alter the order, a line ending and the count in turn.
  const tf::SourceInventory input = bodies({"  a\r\n", "b"});
  EXPECT_EQ(outcome(tf::check_verbatim_bodies(input, bodies({"  a\r\n", "b"}))), "ok");
  EXPECT_EQ(outcome(tf::check_verbatim_bodies(input, bodies({"b", "  a\r\n"}))), kChanged);
  EXPECT_EQ(outcome(tf::check_verbatim_bodies(input, bodies({"  a\n", "b"}))), kChanged);
  EXPECT_EQ(outcome(tf::check_verbatim_bodies(input, bodies({"  a\r\n"}))), kChanged);
  EXPECT_EQ(outcome(tf::check_verbatim_bodies(bodies({}), bodies({}))), "ok");
}

TEST(RerunChecks, SecondAndThirdRunsMustGiveTheOutputAgain) {
  const std::string_view output = "<ul>\r\n  <li>a</li>\r\n</ul>\r\n";
  // The failed run below holds a view of this string, so it has to be a named variable that
  // outlives the table.
  const std::string inner = "formatter did not converge after 4 passes";
  struct Case {
    tf::VerificationRun run;
    std::string_view reproduced;
    std::string_view idempotent;
  };
  // The same run goes to both checks, which differ in wording: one speaks of the edit plan, the
  // other of the second pass. A run that failed has its own message appended, while a run that
  // gave other bytes does not. An empty result counts as different output, not as a failed run.
  const Case cases[] = {
      {output, "ok", "ok"},
      {std::unexpected(std::string_view(inner)),
       "Invariant: formatter could not reproduce its edit plan during verification: formatter did not converge "
       "after 4 passes",
       "Invariant: formatted template failed its second pass: formatter did not converge after 4 passes"},
      // One byte differs: the line ending.
      {"<ul>\r\n  <li>a</li>\r\n</ul>\n",
       "Invariant: formatted template does not match the deterministic structural edit plan",
       "Invariant: formatted template was not byte-idempotent"},
      {"", "Invariant: formatted template does not match the deterministic structural edit plan",
       "Invariant: formatted template was not byte-idempotent"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(tf::check_reproduced(output, c.run)), c.reproduced);
    EXPECT_EQ(outcome(tf::check_idempotent(output, c.run)), c.idempotent);
  }
}

TEST(ContractCheck, AChangedExactGapShowsBothProjections) {
  // The line breaks inside the span are exact gaps, whose text is part of the contract, unlike the
  // gaps between the div and its paragraph in the structural case below.
  const std::string_view input = "<span>\n<b>x</b>\n</span>";
  EXPECT_EQ(outcome(tf::check_contract(input, input)), "ok");
  // Structural gaps may change; so may the layout of expressions.
  EXPECT_EQ(outcome(tf::check_contract("<div><p>{{x+1}}</p></div>", "<div>\n  <p>{{ x + 1 }}</p>\n</div>")),
            "ok");
  const std::string changed = outcome(tf::check_contract(input, "<span>\n<b>x</b> \n</span>"));
  EXPECT_TRUE(changed.starts_with("Invariant: formatted template changed the structural layout contract: formatter "
                                  "contract projection changed\nbefore: DocumentProjection {"))
      << changed;
  // The position where the second printed form begins divides the message, so that a later find
  // can be placed in the form before or after it.
  const size_t after = changed.find("\nafter: DocumentProjection {");
  ASSERT_NE(after, std::string::npos);
  // The changed gap is in the output's form only.
  const size_t gap = changed.find(R"(" \n",)");
  EXPECT_NE(gap, std::string::npos) << changed;
  EXPECT_GT(gap, after);
}

TEST(ContractCheck, ProjectionsThatCannotBeBuiltAreRefusalsToo) {
  // Input first: when both fail the input's error is the one reported.
  const std::string expected_output_failure =
      outcome(tf::check_contract("<p></p>", "<div>"));
  EXPECT_TRUE(expected_output_failure.starts_with(
      "Invariant: formatted template changed the structural layout contract: Tolvo parse failed while building the "
      "formatter contract projection: Parse error: "))
      << expected_output_failure;
  EXPECT_NE(expected_output_failure.find("Unclosed tag <div>"), std::string::npos);
  // Both texts are unclosed, each with a different tag, so the tag named in the message tells
  // whose error was reported.
  const std::string both = outcome(tf::check_contract("<span>", "<div>"));
  EXPECT_NE(both.find("Unclosed tag <span>"), std::string::npos) << both;
  EXPECT_EQ(both.find("<div>"), std::string::npos) << both;
  // An output equal to its input is projected once, and still refused when
  // that projection cannot be built.
  const std::string same = outcome(tf::check_contract("<span>", "<span>"));
  EXPECT_TRUE(same.starts_with("Invariant: formatted template changed the structural layout contract: Tolvo parse "
                               "failed while building the formatter contract projection: Parse error: "))
      << same;
  EXPECT_NE(same.find("Unclosed tag <span>"), std::string::npos) << same;
}

TEST(ContractCheck, ABaselineMadeBeforeTheInputTreeGoesChecksAsTheWholeCheck) {
  // The input's records are made from its tree, which is dropped before the
  // output is checked: the outcome and message are those of the check made
  // with both trees at hand, refusals with their printed forms included.
  const struct {
    std::string_view input;
    std::string_view output;
  } cases[] = {
      {"<span>\n<b>x</b>\n</span>", "<span>\n<b>x</b>\n</span>"},
      {"<div><p>{{x+1}}</p></div>", "<div>\n  <p>{{ x + 1 }}</p>\n</div>"},
      {"<span>\n<b>x</b>\n</span>", "<span>\n<b>x</b> \n</span>"},
      {"<p>{{ a }}</p>", "<p>{{ b }}</p>"},
      {"<c-for each=\"i in items\"><c-card><c-fill name=\"x\" data=\"{ a as b, **rest }\">{{ b }}</c-fill></c-card></c-for>",
       "<c-for each=\"i in items\">\n  <c-card><c-fill name=\"x\" data=\"{ a as c, **rest }\">{{ b }}</c-fill></c-card>\n</c-for>"},
      {"<p>{# note #}</p>", "<div>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    // Declared outside the block and filled inside it, so that the baseline outlives the tree it
    // was made from.
    std::optional<tf::ContractBaseline> baseline;
    {
      auto input_tree = tp::parse_template_source(c.input, tp::ExpressionLanguageCode::NotGiven);
      ASSERT_TRUE(input_tree.has_value());
      baseline.emplace(c.input, *input_tree);
    }
    // This may hold a parse error instead of a tree, as for the "<div>" row; the baseline must
    // then give the same refusal as the whole check.
    const tf::ParsedText output_parse = tf::parse_pass_text(c.output);
    EXPECT_EQ(outcome(baseline->check(c.output, output_parse)), outcome(tf::check_contract(c.input, c.output)));
  }
  // The fill data case is refused: its binding changed.
  tf::ContractBaseline fill(cases[4].input, *tp::parse_template_source(cases[4].input, tp::ExpressionLanguageCode::NotGiven));
  // The loop above shows only that the two ways agree, which they would also do if both accepted
  // the change. This pins the outcome itself: "a as b" became "a as c".
  EXPECT_NE(outcome(fill.check(cases[4].output, tf::parse_pass_text(cases[4].output))), "ok");
}

TEST(CheckReparsed, ParseErrorsBecomeInvariantFailures) {
  const tf::ParsedText parsed = tf::parse_pass_text("<div>\n  <p>a</p>\n</div>");
  const auto tree = tf::check_reparsed(parsed);
  ASSERT_TRUE(tree.has_value());
  // The pointer returned is to the tree inside the parsed text, not to a copy, so the parsed text
  // must outlive its use.
  EXPECT_EQ(*tree, &*parsed);
  EXPECT_EQ(outcome(tf::check_reparsed(tf::parse_pass_text("<div>"))),
            "Invariant: formatted template did not reparse: Parse error:  --> 1:1\n  |\n1 | <div>\n  | ^---^\n  |\n  = "
            "Unclosed tag <div>: expected </div> before end of template");
}

}  // namespace
