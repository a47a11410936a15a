// The pass driver and the inventory of one pass: whole runs over small
// templates, the pass limit, line endings, the comment map and the merge of
// protected ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body_walk_support.h"
#include "test_support/small_stack.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tolvo_test::nested;

// The formatted text, or "failure: " and the message.
std::string formatted(const std::string& source) {
  auto result = tf::run_format_passes(source);
  return result ? result->text : "failure: " + result.error().message;
}

TEST(FormatPasses, WholeRuns) {
  const struct {
    const char* source;
    const char* expected;
  } cases[] = {
      {"<div><p>a</p></div>", "<div>\n  <p>a</p>\n</div>"},
      {"<ul><li>a</li></ul>\r\n", "<ul>\r\n  <li>a</li>\r\n</ul>\r\n"},
      {"<ul><li>a</li></ul>\rb", "<ul>\r  <li>a</li>\r</ul>\rb"},
      {"{{x}}", "{{ x }}"},
      // A break gap is one line break: blank lines between blocks go.
      {"<div></div>\n\n\n<div></div>", "<div></div>\n<div></div>"},
      // Start tags, expressions and nested blocks in one run.
      {"<section   id = \"s\"><div><p class = \"a\">{{a+1}}</p></div></section>",
       "<section id=\"s\">\n  <div>\n    <p class=\"a\">{{ a + 1 }}</p>\n  </div>\n</section>"},
      // Protected text stays as written.
      {"{# fmt: off #}<div><p>a</p></div>{# fmt: on #}", "{# fmt: off #}<div><p>a</p></div>{# fmt: on #}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.source), c.expected) << c.source;
    // What comes out is a fixed point.
    auto again = tf::run_format_passes(c.expected);
    ASSERT_TRUE(again.has_value()) << c.expected;
    EXPECT_EQ(again->text, c.expected);
    EXPECT_EQ(again->passes, 1u) << c.expected;
  }
}

TEST(FormatPasses, ATextNeedingNoChangeRunsOnePass) {
  const std::string source = "<div>\n  <p>{{ a }}</p>\n</div>\n";
  auto result = tf::run_format_passes(source);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text, source);
  EXPECT_EQ(result->passes, 1u);
  // The first inventory is that of the caller's text.
  auto changed = tf::run_format_passes("<div><p>a</p></div>");
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->passes, 2u);
  ASSERT_EQ(changed->first_inventory.line_breaks.size(), 2u);
  EXPECT_EQ(changed->first_inventory.line_breaks[0].start, 5u);
}

// Two paragraphs written on one line, each with an expression too long for
// its line once the paragraph stands on a line of its own, and start tags
// after it that hang from the line its close ends: the first pass measures
// the expressions, two on one line, from that line's indentation and moves
// each paragraph onto a line of its own; the next one breaks each
// expression and hangs the tags after it from its close, so each pass
// formats some values at new widths.
constexpr const char* kShiftingParagraph =
    "<div><p>yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy {{ alpha_value + beta_value + gamma_value + delta_value }} "
    "<i c-x=\"first_value "
    "+ second_value + third_value_of_it\" class=\"ccccccccccccccccccccccccccccccccccccccccccccccccccc\"></i> <u "
    "c-y=\"fourth_value + fifth_value + sixth_value_of_it\"></u></p>"
    "<p>yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy {{ alpha_value + beta_value + gamma_value + delta_value }} "
    "<i c-x=\"first_value + second_value + third_value_of_it\" "
    "class=\"ccccccccccccccccccccccccccccccccccccccccccccccccccc\"></i></p></div>\n";

TEST(FormatPasses, PassesSharingTheProvidersAnswersGiveWhatFreshPlansGive) {
  // The builder without a shared cache plans each pass from nothing.
  const std::string deep = nested("<div><p>{{a+1}} <b>{{ [aaaa, bbbb, cccc, dddd, eeee] }}</b></p><div>", "</div></div>", 20);
  for (const std::string& source : {std::string(kShiftingParagraph), deep}) {
    auto shared = tf::run_format_passes(source);
    auto alone = tolvo_test::run_passes_planned_afresh(source);
    ASSERT_TRUE(shared.has_value()) << shared.error().message;
    ASSERT_TRUE(alone.has_value()) << alone.error().message;
    EXPECT_EQ(shared->text, alone->text);
    EXPECT_EQ(shared->passes, alone->passes);
  }
  auto paragraph = tf::run_format_passes(kShiftingParagraph);
  ASSERT_TRUE(paragraph.has_value());
  EXPECT_GE(paragraph->passes, 3u);
}

TEST(FormatPasses, RunsFromAParseOrAPlanAlreadyMade) {
  auto tree = tp::parse_template_source(kShiftingParagraph, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree.has_value());
  auto from_text = tf::run_format_passes(kShiftingParagraph);
  auto from_tree = tf::run_format_passes(kShiftingParagraph, *tree);
  ASSERT_TRUE(from_text.has_value());
  ASSERT_TRUE(from_tree.has_value());
  EXPECT_EQ(from_tree->text, from_text->text);
  EXPECT_EQ(from_tree->passes, from_text->passes);
  EXPECT_EQ(tf::source_inventory_debug(from_tree->first_inventory),
            tf::source_inventory_debug(from_text->first_inventory));

  // A plan already made is the first pass's plan as given; the passes after
  // it plan their texts themselves.
  auto hello = tp::parse_template_source("hello", tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(hello.has_value());
  auto plan = tf::build_source_inventory("hello", *hello);
  ASSERT_TRUE(plan.has_value());
  plan->replacements.push_back({"!", 5, 5});
  auto appended = tf::run_format_passes("hello", std::move(*plan));
  ASSERT_TRUE(appended.has_value()) << appended.error().message;
  EXPECT_EQ(appended->text, "hello!");
  EXPECT_EQ(appended->passes, 2u);
  EXPECT_EQ(appended->first_inventory.replacements.size(), 1u);
}

std::expected<tp::Template, tp::TemplateParseError> parsed(std::string_view text) {
  return tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
}

// The real planner, with `extra` added to the plan of the text `at`.
tf::InventoryBuilder adding(std::string at, tf::Replacement extra) {
  return [at = std::move(at), extra = std::move(extra)](std::string_view text, const tp::Template& tree) {
    auto inventory = tf::build_source_inventory(text, tree);
    if (inventory && text == at) inventory->replacements.push_back(extra);
    return inventory;
  };
}

// Sections large enough for their plans to be remembered and replayed by
// later passes, on one line so that several passes reshape them: the first
// pass breaks each paragraph's expression, too long for where it stands in
// that line, and the next one measures it again from its new place.
std::string remembered_sections() {
  std::string text = "<main>";
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    text += "<section id=\"s" + n + "\" class=\"card wide\"><div><p>see {{a" + n +
            "+second_value+third_value+fourth_value+fifth_value+sixth_value}} and more</p><ul><li>one</li><li>{{ f(x," +
            n + ") }}</li></ul>{# note " + n + " #}<span>{{c[" + n + "]}}</span></div></section>";
  }
  return text + "</main>";
}

TEST(FormatPasses, ASettlingRunGivesWhatAFullRunGives) {
  // A settling run keeps no element plans from its first pass; over a text
  // that still changes (its later passes plan everything afresh) and over
  // the settled output alike, it gives the text, passes and plan of a run,
  // whether it parses the text itself or starts from a parse handed to it
  // (which its second pass then takes over from).
  for (const std::string& source : {std::string(kShiftingParagraph), remembered_sections()}) {
    auto full = tf::run_format_passes(source);
    ASSERT_TRUE(full.has_value()) << full.error().message;
    ASSERT_GT(full->passes, 2u) << source;
    for (const std::string& text : {source, full->text}) {
      auto run = tf::run_format_passes(text);
      ASSERT_TRUE(run.has_value());
      auto handed = tp::parse_template_reusing(text, tp::make_expression_memo(), nullptr, {});
      ASSERT_TRUE(handed.has_value());
      const std::expected<tf::FormatPassesResult, tf::TemplateFormatFailure> settlings[] = {
          tf::run_settling_passes(text), tf::run_settling_passes(text, std::move(*handed))};
      for (const auto& settling : settlings) {
        ASSERT_TRUE(settling.has_value()) << settling.error().message;
        EXPECT_EQ(settling->text, full->text);
        EXPECT_EQ(settling->passes, run->passes);
        EXPECT_EQ(tf::source_inventory_debug(settling->first_inventory),
                  tf::source_inventory_debug(run->first_inventory));
      }
    }
  }
  auto refused = tf::run_settling_passes("<div>");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, tf::TemplateFormatErrorKind::Syntax);
}

TEST(FormatPasses, TwoRunsOneAfterTheOther) {
  // Both runs give what a run alone gives; the second run's parse handed
  // back is the parse of the output, and the plan handed back is the one a
  // plan of the output from scratch gives, none when the text came back
  // unchanged.
  for (const std::string& source : {std::string(kShiftingParagraph), std::string("<div><p>a</p></div>"),
                                   std::string("<p>a</p>"), remembered_sections()}) {
    auto tree = parsed(source);
    ASSERT_TRUE(tree.has_value());
    auto alone = tf::run_format_passes(source);
    ASSERT_TRUE(alone.has_value());
    auto twins = tf::run_format_passes_twice(source, *tree);
    ASSERT_TRUE(twins.first.has_value()) << twins.first.error().message;
    ASSERT_TRUE(twins.second.has_value()) << twins.second.error().message;
    EXPECT_EQ(twins.first->text, alone->text);
    EXPECT_EQ(twins.second->text, alone->text);
    EXPECT_EQ(twins.first->passes, alone->passes);
    EXPECT_EQ(twins.second->passes, alone->passes);
    // The second run hands back its parse of its last text.
    ASSERT_TRUE(twins.second_parse) << source;
    EXPECT_EQ(*twins.second_parse->source, alone->text);
    EXPECT_TRUE(twins.second_parse->tree == *parsed(alone->text)) << source;
    // A first run that owns the input's parse, and takes it apart, gives the
    // same.
    const tp::SharedExpressionMemo memo = tp::make_expression_memo();
    auto input = tp::parse_template_reusing(source, memo, nullptr, {});
    ASSERT_TRUE(input.has_value());
    // The reader of the first run's output sees its text, its parse and its
    // two plans, once.
    std::vector<std::string> read_texts;
    bool read_tree_is_parse = false;
    std::optional<tf::SourceInventory> read_input_plan, read_output_plan;
    const tf::FirstOutputReader reader = [&](tf::FirstOutput& first) {
      read_texts.emplace_back(first.text);
      read_tree_is_parse = first.tree == *parsed(first.text);
      read_input_plan = std::move(first.input_plan);
      read_output_plan = std::move(first.output_plan);
    };
    auto owning = tf::run_format_passes_twice(source, std::move(*input), memo, reader);
    EXPECT_EQ(read_texts, std::vector<std::string>{alone->text}) << source;
    EXPECT_TRUE(read_tree_is_parse) << source;
    ASSERT_TRUE(owning.first.has_value()) << owning.first.error().message;
    ASSERT_TRUE(owning.second.has_value()) << owning.second.error().message;
    EXPECT_EQ(owning.first->text, alone->text);
    EXPECT_EQ(owning.second->text, alone->text);
    EXPECT_EQ(owning.first->passes, alone->passes);
    // The plan of the input keeps whole while it is the plan in force, and
    // then what the final checks compare.
    ASSERT_TRUE(read_input_plan) << source;
    if (alone->passes == 1) {
      EXPECT_TRUE(*read_input_plan == alone->first_inventory) << source;
    } else {
      tf::SourceInventory checked;
      checked.comments = alone->first_inventory.comments;
      checked.protected_ranges = alone->first_inventory.protected_ranges;
      checked.verbatim_bodies = alone->first_inventory.verbatim_bodies;
      EXPECT_EQ(tf::source_inventory_debug(*read_input_plan), tf::source_inventory_debug(checked)) << source;
    }
    // Read, the plans are released with the run.
    EXPECT_TRUE(owning.first->first_inventory == tf::SourceInventory{}) << source;
    EXPECT_FALSE(owning.final_inventory) << source;
    ASSERT_TRUE(owning.second_parse) << source;
    EXPECT_TRUE(owning.second_parse->tree == *parsed(alone->text)) << source;
    if (alone->passes == 1) {
      EXPECT_FALSE(twins.final_inventory) << source;
      EXPECT_FALSE(read_output_plan) << source;
    } else {
      auto fresh = tf::build_source_inventory(alone->text, *parsed(alone->text));
      ASSERT_TRUE(fresh.has_value()) << source;
      ASSERT_TRUE(twins.final_inventory) << source;
      EXPECT_EQ(tf::source_inventory_debug(*twins.final_inventory), tf::source_inventory_debug(*fresh)) << source;
      EXPECT_TRUE(*twins.final_inventory == *fresh) << source;
      ASSERT_TRUE(read_output_plan) << source;
      EXPECT_TRUE(*read_output_plan == *fresh) << source;
    }
  }

  const tf::InventoryBuilder plain = [](std::string_view text, const tp::Template& tree) {
    return tf::build_source_inventory(text, tree);
  };
  auto x = parsed("{{x}}");
  ASSERT_TRUE(x.has_value());
  // A second run that strays onto a text of its own parses and plans that
  // text, and its result shows it.
  const tf::InventoryBuilder straying = adding("{{x}}", {"a", 0, 0});
  auto strayed = tf::run_format_passes_twice("{{x}}", *x, plain, straying);
  ASSERT_TRUE(strayed.first.has_value());
  ASSERT_TRUE(strayed.second.has_value()) << strayed.second.error().message;
  EXPECT_EQ(strayed.first->text, "{{ x }}");
  EXPECT_EQ(strayed.second->text, "a{{ x }}");
  ASSERT_TRUE(strayed.second_parse);
  EXPECT_TRUE(strayed.second_parse->tree == *parsed("a{{ x }}"));
  ASSERT_TRUE(strayed.final_inventory);
  EXPECT_TRUE(*strayed.final_inventory == *tf::build_source_inventory("{{ x }}", *parsed("{{ x }}")));
  // The same when only the second run changes the text.
  auto p = parsed("<p>a</p>");
  ASSERT_TRUE(p.has_value());
  const tf::InventoryBuilder renaming = adding("<p>a</p>", {"b", 3, 4});
  auto renamed = tf::run_format_passes_twice("<p>a</p>", *p, plain, renaming);
  ASSERT_TRUE(renamed.first.has_value());
  ASSERT_TRUE(renamed.second.has_value()) << renamed.second.error().message;
  EXPECT_EQ(renamed.first->text, "<p>a</p>");
  EXPECT_EQ(renamed.second->text, "<p>b</p>");
  EXPECT_EQ(renamed.second->passes, 2u);
  EXPECT_FALSE(renamed.final_inventory);

  // The second run parses the text itself: its first plan reads a tree of
  // its own, not the caller's.
  std::vector<const tp::Template*> second_trees;
  const tf::InventoryBuilder recording = [&](std::string_view text, const tp::Template& tree) {
    second_trees.push_back(&tree);
    return tf::build_source_inventory(text, tree);
  };
  auto own = tf::run_format_passes_twice("{{x}}", *x, plain, recording);
  ASSERT_TRUE(own.second.has_value()) << own.second.error().message;
  ASSERT_EQ(second_trees.size(), 2u);
  EXPECT_NE(second_trees[0], &*x);

  // Each run's failures are its own: the second's is its result, wrapped as
  // a later pass's; the first's is the call's.
  const tf::InventoryBuilder failing_later = [](std::string_view text, const tp::Template& tree)
      -> std::expected<tf::SourceInventory, tf::TemplateFormatFailure> {
    if (text != "{{x}}") return std::unexpected(tf::TemplateFormatFailure{{{0, 1}}, "inner", std::nullopt,
                                                                          tf::TemplateFormatErrorKind::SourceSpan});
    return tf::build_source_inventory(text, tree);
  };
  auto second_fails = tf::run_format_passes_twice("{{x}}", *x, plain, failing_later);
  ASSERT_TRUE(second_fails.first.has_value());
  EXPECT_EQ(second_fails.first->text, "{{ x }}");
  ASSERT_FALSE(second_fails.second.has_value());
  EXPECT_EQ(second_fails.second.error().message, "an intermediate formatter pass failed source validation: inner");
  EXPECT_FALSE(second_fails.second_parse);
  auto first_fails = tf::run_format_passes_twice("{{x}}", *x, failing_later, plain);
  ASSERT_FALSE(first_fails.first.has_value());
  EXPECT_EQ(first_fails.first.error().message, "an intermediate formatter pass failed source validation: inner");
  EXPECT_FALSE(first_fails.final_inventory);
  EXPECT_FALSE(first_fails.second_parse);
  // A second run whose first plan fails gives that failure unchanged.
  const tf::InventoryBuilder refusing = [](std::string_view, const tp::Template&)
      -> std::expected<tf::SourceInventory, tf::TemplateFormatFailure> {
    return std::unexpected(tf::TemplateFormatFailure::invariant("refused"));
  };
  auto refused = tf::run_format_passes_twice("{{x}}", *x, plain, refusing);
  ASSERT_TRUE(refused.first.has_value());
  ASSERT_FALSE(refused.second.has_value());
  EXPECT_EQ(refused.second.error().message, "refused");
}

TEST(FormatPasses, FailuresOfTheFirstAndLaterPasses) {
  {
    auto result = tf::run_format_passes("<div>");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::Syntax);
    EXPECT_EQ(result.error().range, (std::pair<uint64_t, uint64_t>{0, 5}));
    ASSERT_TRUE(result.error().diagnostic);
  }
  {
    auto result = tf::run_format_passes("{# fmt: on #}");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::Suppression);
  }
  // A planner whose replacement breaks the syntax.
  const tf::InventoryBuilder breaking = [](std::string_view text, const tp::Template& tree) {
    auto inventory = tf::build_source_inventory(text, tree);
    if (inventory && text == "<p>a</p>") inventory->replacements.push_back({"<div>", 3, 4});
    return inventory;
  };
  auto broken = tf::run_format_passes("<p>a</p>", breaking);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, tf::TemplateFormatErrorKind::Invariant);
  EXPECT_FALSE(broken.error().range);
  EXPECT_FALSE(broken.error().diagnostic);
  EXPECT_TRUE(broken.error().message.starts_with("an intermediate formatter pass did not reparse: Parse error: "))
      << broken.error().message;
  // A planner that fails only on a later text: its message survives, wrapped.
  const tf::InventoryBuilder failing_later = [](std::string_view text, const tp::Template& tree)
      -> std::expected<tf::SourceInventory, tf::TemplateFormatFailure> {
    if (text != "{{x}}") return std::unexpected(tf::TemplateFormatFailure{{{0, 1}}, "inner", std::nullopt,
                                                                          tf::TemplateFormatErrorKind::SourceSpan});
    return tf::build_source_inventory(text, tree);
  };
  auto later = tf::run_format_passes("{{x}}", failing_later);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().message, "an intermediate formatter pass failed source validation: inner");
  EXPECT_EQ(later.error().kind, tf::TemplateFormatErrorKind::Invariant);
  EXPECT_FALSE(later.error().range);
}

TEST(FormatPasses, TheLimitComesFromTheFirstPlan) {
  auto hello = tp::parse_template_source("hello", tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(tf::pass_limit(tf::build_source_inventory("hello", *hello).value()), 2u);
  auto tags = tp::parse_template_source("<div><p>{{a}}</p></div>", tp::ExpressionLanguageCode::NotGiven);
  EXPECT_EQ(tf::pass_limit(tf::build_source_inventory("<div><p>{{a}}</p></div>", *tags).value()), 2u + 2 + 2 + 1);
  // A planner that appends to every text never converges: one replacement
  // in the first plan gives a limit of 3.
  const tf::InventoryBuilder growing = [](std::string_view text, const tp::Template& tree) {
    auto inventory = tf::build_source_inventory(text, tree);
    if (inventory) inventory->replacements.push_back({"!", text.size(), text.size()});
    return inventory;
  };
  auto result = tf::run_format_passes("hello", growing);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "formatter did not converge after 3 passes");
  EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::Invariant);
}

TEST(FormatPasses, PassLineEnding) {
  EXPECT_EQ(tf::pass_line_ending("a\r\nb\n"), "\r\n");
  EXPECT_EQ(tf::pass_line_ending("a\rb\n"), "\r");
  EXPECT_EQ(tf::pass_line_ending("a\r"), "\r");
  EXPECT_EQ(tf::pass_line_ending("a\nb\r\n"), "\n");
  EXPECT_EQ(tf::pass_line_ending("ab"), "\n");
  // A text without line breaks takes the ending it is given, one with any
  // its own first.
  EXPECT_EQ(tf::pass_line_ending("ab", "\r\n"), "\r\n");
  EXPECT_EQ(tf::pass_line_ending("", "\r"), "\r");
  EXPECT_EQ(tf::pass_line_ending("a\nb\r\n", "\r\n"), "\n");
  EXPECT_EQ(tf::pass_line_ending("a\rb", "\n"), "\r");
}

TEST(FormatPasses, ProtectedRangesMerge) {
  using R = tf::ProtectedRange;
  const struct {
    std::vector<R> sorted;
    std::vector<R> merged;
  } cases[] = {
      {{{10, 20, 1}, {15, 20, 0}}, {{10, 20, 0}}},
      {{{10, 20, 1}, {20, 30, 0}}, {{10, 30, 0}}},
      {{{10, 30, 0}, {12, 18, 1}}, {{10, 30, 0}}},
      {{{10, 20, 1}, {10, 20, 1}}, {{10, 20, 1}}},
      {{{10, 20, 0}, {15, 25, 1}, {30, 40, 0}}, {{10, 25, 1}, {30, 40, 0}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<R> ranges = c.sorted;
    tf::merge_protected_ranges(ranges);
    EXPECT_EQ(ranges, c.merged);
  }
}

TEST(FormatPasses, TheCommentMapOfAPass) {
  const std::string source = "{#c#}";
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->comments.size(), 1u);
  const tp::Comment comment = parsed->comments.at(0);
  {
    tp::Template twice = *parsed;
    twice.comments.push_back(comment);
    auto inventory = tf::build_source_inventory(source, twice);
    ASSERT_TRUE(inventory.has_value()) << inventory.error().message;
    EXPECT_EQ(inventory->comments.size(), 1u);
  }
  {
    // A text item over the comment: no walk reaches it.
    tp::Template hidden;
    hidden.elements.push_back(tp::TemplateElement{tp::Text{tp::Token{source, 0, 5, {1, 1}}}});
    hidden.comments.push_back(comment);
    auto inventory = tf::build_source_inventory(source, hidden);
    ASSERT_FALSE(inventory.has_value());
    EXPECT_EQ(inventory.error().message, "formatter could not associate 1 template comment(s)");
    EXPECT_EQ(inventory.error().kind, tf::TemplateFormatErrorKind::Invariant);
    EXPECT_FALSE(inventory.error().range);
  }
  {
    tp::Template moved = *parsed;
    moved.comments.clear();
    tp::Comment shifted = comment;
    shifted.token.start_index = 1;
    shifted.token.end_index = 6;
    moved.comments.push_back(shifted);
    auto inventory = tf::build_source_inventory(source, moved);
    ASSERT_FALSE(inventory.has_value());
    EXPECT_EQ(inventory.error().message, "comment span does not match its source content");
    EXPECT_EQ(inventory.error().kind, tf::TemplateFormatErrorKind::SourceSpan);
    EXPECT_EQ(inventory.error().range, (std::pair<uint64_t, uint64_t>{1, 6}));
  }
}

TEST(FormatPasses, LargeAndDeepInputsOnASmallStack) {
  tolvo_test::run_with_stack(1024 * 1024, [] {
    auto deep = tf::run_format_passes(nested("<div>", "</div>", 1000));
    ASSERT_TRUE(deep.has_value()) << deep.error().message;
    EXPECT_EQ(deep->passes, 2u);
    EXPECT_NE(deep->text.find("\n" + std::string(1998, ' ') + "<div></div>\n"), std::string::npos);
    auto deeper = tf::run_format_passes(nested("<div>", "</div>", 1001));
    ASSERT_FALSE(deeper.has_value());
    EXPECT_EQ(deeper.error().kind, tf::TemplateFormatErrorKind::Unsupported);
    EXPECT_EQ(deeper.error().range, (std::pair<uint64_t, uint64_t>{5000, 5005}));
  });
}

TEST(FormatPasses, ATextThatWouldGrowPastItsLimitIsRefused) {
  // A block that begins a line indented by 200,000 columns indents its 200
  // children by its column.
  std::string source = "<span>\n" + std::string(200000, ' ') + "<div>";
  for (int i = 0; i < 200; ++i) source += "<p>a</p>";
  source += "</div></span>";
  auto result = tf::run_format_passes(source);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, tf::TemplateFormatErrorKind::Unsupported);
  EXPECT_EQ(result.error().message,
            "formatted template would grow past " + std::to_string(tf::growth_limit(source.size())) + " bytes");
  EXPECT_FALSE(result.error().range);
}

TEST(FormatPasses, OneLongLine) {
  tolvo_test::run_with_stack(2 * 1024 * 1024, [] {
    // A page of 1 MB on one line (markup only: formatting expressions
    // would only add provider time); its spaced-out tags are normalised.
    // Sanitized builds run a quarter of it, in the same time budget.
    const size_t bytes = tolvo_test::kStackScale == 1 ? (1u << 20) : (1u << 18);
    std::string line;
    while (line.size() < bytes) line += "<span  class=\"a\">text</span><b>bold</b> <i >x</i> ";
    auto one_line = tf::run_format_passes(line);
    ASSERT_TRUE(one_line.has_value()) << one_line.error().message;
    EXPECT_EQ(one_line->text.find("<span  "), std::string::npos);
    EXPECT_EQ(tf::run_format_passes(one_line->text).value().passes, 1u);
  });
}

}  // namespace
