// Element plans remembered over the passes of a run: a plan made with the
// memo of an earlier plan is the plan made from scratch, whatever around the
// remembered element changed, and whole runs give the texts of runs that
// remember nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body_walk_support.h"
#include "tolvo_template_formatter/element_plan_memo.h"
#include "tolvo_template_formatter/expression_cache.h"
#include "tolvo_template_formatter/format_passes.h"
#include "tolvo_template_formatter/source_edits.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;

tp::Template parsed(const std::string& text) {
  auto tree = tp::parse_template_source(text, tp::ExpressionLanguageCode::NotGiven);
  EXPECT_TRUE(tree.has_value()) << text;
  return tree ? std::move(*tree) : tp::Template{};
}

// Plans `before` and then `after` with one memo and one cache, as two passes
// of a run do; the second plan must be the plan of `after` made from
// scratch. Gives the elements the second plan took from the memo.
uint64_t expect_plan_as_fresh(const std::string& before, const std::string& after) {
  tf::ExpressionCache expressions;
  tf::ElementPlanMemo memo;
  {
    const tp::Template tree = parsed(before);
    EXPECT_TRUE(tf::build_source_inventory(before, tree, expressions, &memo).has_value()) << before;
  }
  const uint64_t hits_before = memo.hits();
  const tp::Template tree = parsed(after);
  auto remembered = tf::build_source_inventory(after, tree, expressions, &memo);
  auto fresh = tf::build_source_inventory(after, tree);
  EXPECT_EQ(remembered.has_value(), fresh.has_value()) << after;
  if (remembered && fresh) {
    EXPECT_TRUE(*remembered == *fresh) << "after: " << after << "\nremembered:\n"
                                       << tf::source_inventory_debug(*remembered) << "\nfresh:\n"
                                       << tf::source_inventory_debug(*fresh);
  }
  return memo.hits() - hits_before;
}

// An element worth remembering: a start tag and an expression whose width
// depends on where the line starts and ends, written as a pass at the start
// of a line leaves them (an element whose text the pass rewrites is not
// kept: it comes back with other bytes).
const std::string kCard =
    "<p class=\"lead\" id=\"card\" title=\"the card\">Total: {{\n"
    "                                                    compute(\n"
    "                                                      first_value,\n"
    "                                                      second_value * third_value,\n"
    "                                                      fourth_value / fifth_value,\n"
    "                                                    )\n"
    "                                                  }}</p>";
// A nested element with a template comment, a markup comment and a start tag
// comment, whose associations are part of the plan; laid out as well.
const std::string kCommented =
    "<section class=\"box\">\n  {# head #}\n  <h2 {# tag #} class=\"t\">{{ title }}</h2>\n  <!-- note -->\n"
    "  <div><span>{{ a + b }}</span></div>\n  {# tail #}\n</section>";
// The card as written before a pass lays it out: a plan keeps nothing of it.
const std::string kUnformattedCard =
    "<p   class = \"lead\"   id=\"card\"   title=\"the card\">"
    "Total: {{compute(first_value,second_value*third_value,fourth_value/fifth_value)}}</p>";

std::string filler(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) out += "<div>filler " + std::to_string(i) + "</div>\n";
  return out;
}

TEST(ElementPlanMemo, PlansWithTheMemoAreFreshPlans) {
  const std::string pad = filler(40);
  const struct {
    const char* what;
    std::string before;
    std::string after;
    bool reused;  // whether the element is expected to come from the memo
  } cases[] = {
      {"same text", pad + kCard + "\n" + pad, pad + kCard + "\n" + pad, true},
      {"moved by a line before it", pad + kCard + "\n" + pad, "<div>new</div>\n" + pad + kCard + "\n" + pad, true},
      {"comments inside, moved", pad + kCommented + "\n" + pad, "<b>x</b>\n" + pad + kCommented + "\n" + pad,
       true},
      // Everything below changes what the element's plan reads outside it.
      {"text before it on its line", pad + kCard + "\n" + pad,
       pad + "some words that push the card along its line " + kCard + "\n" + pad, false},
      {"text after it on its line", pad + kCard + "\n" + pad,
       pad + kCard + " and some words that follow the card on its line\n" + pad, false},
      {"block before it on its line", pad + kCard + "\n" + pad, pad + "<div>a block before the card</div> " + kCard + "\n" + pad,
       false},
      {"another newline", pad + kCard + "\n" + pad, "<i>a</i>\r\n" + pad + kCard + "\n" + pad, false},
      {"another newline of one byte", pad + kCard + "\n" + pad, "<i>a</i>\r" + pad + kCard + "\n" + pad, false},
      {"another layout column", pad + "<div>\n" + kCard + "\n</div>\n" + pad,
       "  " + pad + "<div>\n" + kCard + "\n</div>\n" + pad, false},
      {"another depth", pad + "<div>\n" + kCard + "\n</div>\n" + pad,
       pad + "<div>\n<div>\n" + kCard + "\n</div>\n</div>\n" + pad, false},
      {"formatting switched off before it", pad + kCard + "\n" + pad,
       "{# fmt: off #}<div  >x</div>{# fmt: on #}\n" + pad + kCard + "\n" + pad, false},
      {"inside a region switched off", pad + kCard + "\n" + pad,
       pad + "{# fmt: off #}\n" + kCard + "\n{# fmt: on #}\n" + pad, false},
      {"its comment associated before", pad + kCommented + "\n" + pad,
       pad + "{# fmt: skip #}\n" + kCommented + "\n" + pad, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t hits = expect_plan_as_fresh(c.before, c.after);
    if (c.reused) {
      EXPECT_GT(hits, 0u);
    }
  }
}

TEST(ElementPlanMemo, ElementsThePassRewritesAreNotKept) {
  // The unformatted card's expression and start tag change in this pass; the
  // plan keeps nothing of it, and the next plan is still the fresh plan.
  const std::string pad = filler(40);
  const std::string text = pad + kUnformattedCard + "\n" + pad;
  tf::ExpressionCache expressions;
  tf::ElementPlanMemo memo;
  ASSERT_TRUE(tf::build_source_inventory(text, parsed(text), expressions, &memo).has_value());
  EXPECT_EQ(memo.kept(), 0u);
  EXPECT_EQ(expect_plan_as_fresh(text, text), 0u);
}

TEST(ElementPlanMemo, OnlyTheFirstPlansElementsAreAnsweredByTheirBytes) {
  // The card appears only in the second text: the second plan keeps it with
  // the shapes of its tags alone, so a third plan of the same text plans it
  // again (and keeps it again) instead of answering it by its bytes; an
  // element the first plan kept is answered so in every later plan.
  const std::string pad = filler(40);
  const std::string without = pad + pad;
  const std::string with = pad + kCard + "\n" + pad;
  tf::ExpressionCache expressions;
  tf::ElementPlanMemo memo;
  const tp::Template tree = parsed(with);
  auto plan = [&](const std::string& text, const tp::Template& parse) {
    auto remembered = tf::build_source_inventory(text, parse, expressions, &memo);
    auto fresh = tf::build_source_inventory(text, parse);
    ASSERT_TRUE(remembered.has_value() && fresh.has_value()) << text;
    EXPECT_TRUE(*remembered == *fresh) << text;
  };
  plan(without, parsed(without));
  plan(with, tree);
  EXPECT_EQ(memo.hits(), 0u);
  ASSERT_EQ(memo.kept(), 1u);
  plan(with, tree);
  EXPECT_EQ(memo.hits(), 0u);
  EXPECT_EQ(memo.kept(), 2u);

  tf::ElementPlanMemo first;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tf::build_source_inventory(with, tree, expressions, &first).has_value());
  EXPECT_EQ(first.hits(), 2u);
  EXPECT_EQ(first.kept(), 1u);
}

TEST(ElementPlanMemo, ContextChangesAreNotAnsweredFromTheMemo) {
  // The same element at the same place, asked with the context that made
  // it and with each part of that context changed.
  const std::string pad = filler(40);
  const std::string text = pad + kCard + "\n" + pad;
  const tp::Template tree = parsed(text);
  tf::ExpressionCache expressions;
  tf::ElementPlanMemo memo;
  ASSERT_TRUE(tf::build_source_inventory(text, tree, expressions, &memo).has_value());
  ASSERT_GT(memo.kept(), 0u);
  const tp::Node* node = nullptr;
  for (const tp::TemplateElement& element : tree.elements)
    if (element.node() != nullptr && element.node()->start_tag().name.content == "p") node = element.node();
  ASSERT_NE(node, nullptr);
  const auto& card = std::get<tp::NodeWithBody>(node->value);
  const uint64_t start = card.start_tag.token.start_index;
  const uint64_t end = card.end_tag.token.end_index;
  const std::string_view bytes = std::string_view(text).substr(start, end - start);

  // Fields in order: column, text column, start column, tail, line
  // indentation in the text and once the pass's line breaks are made, depth,
  // comments, column fixed, layout, expressions, expression before,
  // expression after, first line apart, lines placed from the text, a tag
  // laid out around a comment before it on its line, newline.
  const tf::ElementPlanContext made{0, 0, 0, 0, 0, 0, 0, 0, true, true, true, false, false, true, false, false, "\n"};
  auto replays = [&](const tf::ElementPlanContext& context) {
    tf::SourceInventory inventory;
    memo.key(context, bytes);
    return memo.replay(card, start, end, inventory);
  };
  ASSERT_TRUE(replays(made));
  const struct {
    const char* what;
    tf::ElementPlanContext context;
  } changed[] = {
      {"column", {2, 0, 0, 0, 0, 0, 0, 0, true, true, true, false, false, true, false, false, "\n"}},
      {"text column", {0, 5, 0, 0, 0, 0, 0, 0, true, true, true, false, false, true, false, false, "\n"}},
      {"start column", {0, 0, 4, 0, 0, 0, 0, 0, true, true, true, false, false, true, false, false, "\n"}},
      {"tail", {0, 0, 0, 7, 0, 0, 0, 0, true, true, true, false, false, true, false, false, "\n"}},
      {"line indentation", {0, 0, 0, 0, 3, 0, 0, 0, true, true, true, false, false, true, false, false, "\n"}},
      {"planned line indentation", {0, 0, 0, 0, 0, 3, 0, 0, true, true, true, false, false, true, false, false, "\n"}},
      {"depth", {0, 0, 0, 0, 0, 0, 1, 0, true, true, true, false, false, true, false, false, "\n"}},
      {"comments", {0, 0, 0, 0, 0, 0, 0, 1, true, true, true, false, false, true, false, false, "\n"}},
      {"column not fixed", {0, 0, 0, 0, 0, 0, 0, 0, false, true, true, false, false, true, false, false, "\n"}},
      {"layout off", {0, 0, 0, 0, 0, 0, 0, 0, true, false, true, false, false, true, false, false, "\n"}},
      {"expressions off", {0, 0, 0, 0, 0, 0, 0, 0, true, true, false, false, false, true, false, false, "\n"}},
      {"expression before", {0, 0, 0, 0, 0, 0, 0, 0, true, true, true, true, false, true, false, false, "\n"}},
      {"expression after", {0, 0, 0, 0, 0, 0, 0, 0, true, true, true, false, true, true, false, false, "\n"}},
      {"first line not apart", {0, 0, 0, 0, 0, 0, 0, 0, true, true, true, false, false, false, false, false, "\n"}},
      {"lines placed from the text", {0, 0, 0, 0, 0, 0, 0, 0, true, true, true, false, false, true, true, false, "\n"}},
      {"a tag laid out around a comment before it",
       {0, 0, 0, 0, 0, 0, 0, 0, true, true, true, false, false, true, false, true, "\n"}},
      {"newline", {0, 0, 0, 0, 0, 0, 0, 0, true, true, true, false, false, true, false, false, "\r\n"}},
  };
  for (const auto& c : changed) EXPECT_FALSE(replays(c.context)) << c.what;
}

TEST(ElementPlanMemo, ATagLaidOutAroundACommentBeforeTheElementOnItsLineIsPartOfTheKey) {
  // The card's start tag, written over lines, is joined by the pass, and its
  // expression follows the joined tag's end; with a tag comment in the tag
  // before it on its line, whose layout the plan does not follow, the
  // expression is placed from its column in the text instead. The two
  // lines are equally long: nothing else of the card's context tells them
  // apart.
  const std::string pad = filler(40);
  const std::string plain = pad + "<i id=\"ab\">x</i> ";
  const std::string commented = pad + "<i {# c #}>x</i> ";
  std::string card =
      "<p\n  class=\"lead\"\n  id=\"card\"\n>Total: "
      "{{ compute(first_value, second_value * third_value, fourth_value / fifth_value) }}</p>";
  // The card's expression written as the plan writes it after the plain
  // tag, so that the plan keeps the card.
  for (int round = 0; round < 4; ++round) {
    const std::string text = plain + card + "\n" + pad;
    auto plan = tf::build_source_inventory(text, parsed(text));
    ASSERT_TRUE(plan.has_value()) << text;
    const uint64_t open = plain.size() + card.find("{{");
    for (const tf::Replacement& r : plan->replacements)
      if (r.start == open) card = card.substr(0, card.find("{{")) + std::string(r.text.view()) + card.substr(r.end - plain.size());
  }
  const std::string before = plain + card + "\n" + pad;
  const std::string after = commented + card + "\n" + pad;
  {
    tf::ExpressionCache expressions;
    tf::ElementPlanMemo memo;
    ASSERT_TRUE(tf::build_source_inventory(before, parsed(before), expressions, &memo).has_value());
    EXPECT_GT(memo.kept(), 0u);
  }
  // The two places give the card other plans.
  auto plain_plan = tf::build_source_inventory(before, parsed(before));
  auto commented_plan = tf::build_source_inventory(after, parsed(after));
  ASSERT_TRUE(plain_plan.has_value());
  ASSERT_TRUE(commented_plan.has_value());
  const auto card_text = [&](const tf::SourceInventory& plan, uint64_t from) {
    for (const tf::Replacement& r : plan.replacements)
      if (r.start >= from) return std::string(r.text.view());
    return std::string();
  };
  EXPECT_NE(card_text(*plain_plan, plain.size()), card_text(*commented_plan, commented.size()));
  EXPECT_EQ(expect_plan_as_fresh(before, after), 0u);
  // And whole runs with and without the memo give one text.
  for (const std::string& source : {before, after}) {
    auto remembered = tf::run_format_passes(source);
    auto forgetful = tolvo_test::run_passes_planned_afresh(source);
    ASSERT_TRUE(remembered.has_value()) << remembered.error().message;
    ASSERT_TRUE(forgetful.has_value()) << forgetful.error().message;
    EXPECT_EQ(remembered->text, forgetful->text);
  }
}

TEST(ElementPlanMemo, ShapesTellSubtreesApart) {
  const std::string a = "<div><p class=\"x\">{{ a }}</p> text</div>";
  const std::string moved = "<i>b</i>" + a;
  const std::string other = "<div><p class=\"x\">{{ a }}</p><br> text</div>";
  const tp::Template ta = parsed(a);
  const tp::Template tm = parsed(moved);
  const tp::Template to = parsed(other);
  auto first_body = [](const tp::Template& tree) -> const tp::NodeWithBody& {
    for (const tp::TemplateElement& element : tree.elements)
      if (const tp::Node* node = element.node(); node != nullptr && node->start_tag().name.content == "div")
        return std::get<tp::NodeWithBody>(node->value);
    ADD_FAILURE() << "no element";
    static const tp::NodeWithBody none;
    return none;
  };
  std::vector<tf::ShapeLevel> stack;
  std::vector<uint32_t> shape;
  ASSERT_TRUE(tf::element_shape(first_body(ta), 0, shape, stack));
  EXPECT_TRUE(tf::has_shape(first_body(tm), 8, shape, stack));
  EXPECT_FALSE(tf::has_shape(first_body(tm), 7, shape, stack));
  EXPECT_FALSE(tf::has_shape(first_body(to), 0, shape, stack));
  // A shape that stops early or runs on is another shape.
  EXPECT_FALSE(tf::has_shape(first_body(ta), 0, std::span(shape).first(shape.size() - 1), stack));
  std::vector<uint32_t> longer = shape;
  longer.push_back(0);
  EXPECT_FALSE(tf::has_shape(first_body(ta), 0, longer, stack));
}

// Plans `before`, then the text that replacing [`start`, `end`) of it by
// `replacement` makes, parsed taking bodies over from the parse of `before`,
// as two passes of a run do; the second plan must be the plan of the new
// text made from scratch. Gives the elements the second plan found where
// the first placed them.
uint64_t expect_moved_plan_as_fresh(const std::string& before, uint64_t start, uint64_t end,
                                    const std::string& replacement) {
  tf::ExpressionCache expressions;
  tf::ElementPlanMemo memo;
  const tp::SharedExpressionMemo parses = tp::make_expression_memo();
  auto first = tp::parse_template_reusing(before, parses, nullptr, {});
  EXPECT_TRUE(first.has_value()) << before;
  if (!first) return 0;
  EXPECT_TRUE(tf::build_source_inventory(before, first->tree, expressions, &memo).has_value()) << before;
  const std::string after = before.substr(0, start) + replacement + before.substr(end);
  auto second = tp::parse_template_reusing(after, parses, &*first, {{start, end, replacement.size()}});
  EXPECT_TRUE(second.has_value()) << after;
  if (!second) return 0;
  EXPECT_FALSE(second->moved_bodies.empty()) << after;
  memo.moved_bodies(second->moved_bodies);
  auto remembered = tf::build_source_inventory(after, second->tree, expressions, &memo);
  auto fresh = tf::build_source_inventory(after, parsed(after));
  EXPECT_EQ(remembered.has_value(), fresh.has_value()) << after;
  if (remembered && fresh) {
    EXPECT_TRUE(*remembered == *fresh) << "after: " << after << "\nremembered:\n"
                                       << tf::source_inventory_debug(*remembered) << "\nfresh:\n"
                                       << tf::source_inventory_debug(*fresh);
  }
  return memo.moved_hits();
}

TEST(ElementPlanMemo, MovedElementsAreFoundWhereTheLastPlanPlacedThem) {
  // The card, its own body moved by the parse, or lying in a section whose
  // body the parse moved; what the edit changes of it or of its line keeps
  // it from being found there (and the plan is still the fresh plan).
  const std::string pad = filler(40);
  const std::string alone = pad + kCard + "\n" + pad;
  const uint64_t card = pad.size();
  const std::string main = "<main>\n" + pad + "</main>\n";
  // In the section the card stands where the section's body puts it: two
  // columns in, its expression's lines with it.
  std::string indented_card = "  " + kCard;
  for (size_t at = indented_card.find('\n'); at != std::string::npos; at = indented_card.find('\n', at + 1))
    indented_card.insert(at + 1, "  ");
  const std::string nested = main + "<section>\n" + pad + indented_card + "\n" + pad + "</section>\n";
  const struct {
    const char* what;
    const std::string& before;
    uint64_t start;
    uint64_t end;
    std::string replacement;
    bool found;
  } cases[] = {
      {"its body moved: a line put before it", alone, 0, 0, "<div>new</div>\n", true},
      {"its body moved: a line taken out before it", alone, 0, pad.find('\n') + 1, "", true},
      {"inside a moved body: a line put before it", nested, 7, 7, "<b>new</b>\n", true},
      {"its start tag changed", alone, card + 10, card + 14, "main", false},
      {"words put before it on its line", alone, card, card, "words ", false},
      {"words put after it on its line", alone, card + kCard.size(), card + kCard.size(), " words", false},
      {"its line ending changed before it", alone, pad.find('\n'), pad.find('\n') + 1, "\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t found = expect_moved_plan_as_fresh(c.before, c.start, c.end, c.replacement);
    EXPECT_EQ(found > 0, c.found);
  }
}

TEST(ElementPlanMemo, ElementsSettleWhenNoEditLiesInsideThem) {
  // The card answered from the memo by a second plan; the pass's edits
  // decide whether its records are known to make no edit. An edit that ends
  // at its first byte or begins at its end, and an insertion at either, are
  // its parent's.
  const std::string pad = filler(40);
  const std::string text = pad + kCard + "\n" + pad;
  const uint64_t s = pad.size();
  const uint64_t e = s + kCard.size();
  const tp::Template tree = parsed(text);
  auto edit = [](uint64_t start, uint64_t end) { return tf::SourceEdit{"\n", start, end}; };
  const struct {
    const char* what;
    std::vector<tf::SourceEdit> edits;
    bool protected_free;
    bool settled;
  } cases[] = {
      {"no edit", {}, true, true},
      {"insertion at its first byte", {edit(s, s)}, true, true},
      {"edit ending at its first byte", {edit(s - 3, s)}, true, true},
      {"insertion at its end", {edit(e, e)}, true, true},
      {"edit from its end", {edit(e, e + 2)}, true, true},
      {"edits on both sides", {edit(s - 3, s), edit(e, e), edit(e + 4, e + 6)}, true, true},
      {"insertion after its first byte", {edit(s + 1, s + 1)}, true, false},
      {"edit over its first byte", {edit(s - 1, s + 1)}, true, false},
      {"edit over its last byte", {edit(e - 1, e)}, true, false},
      {"edit inside, after one before", {edit(s - 3, s), edit(s + 5, s + 9)}, true, false},
      {"edit over the whole element", {edit(s - 1, e + 1)}, true, false},
      {"no edit, but a protected range", {}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tf::ExpressionCache expressions;
    tf::ElementPlanMemo memo;
    ASSERT_TRUE(tf::build_source_inventory(text, tree, expressions, &memo).has_value());
    ASSERT_TRUE(tf::build_source_inventory(text, tree, expressions, &memo).has_value());
    ASSERT_EQ(memo.hits(), 1u);
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    memo.settled_spans(spans);
    EXPECT_TRUE(spans.empty());  // nothing is known before a pass's edits
    memo.settle(c.edits, c.protected_free);
    const std::vector<std::pair<uint64_t, uint64_t>> expected =
        c.settled ? std::vector<std::pair<uint64_t, uint64_t>>{{s, e}} : std::vector<std::pair<uint64_t, uint64_t>>{};
    memo.settled_spans(spans);
    EXPECT_EQ(spans, expected);
    // The next plan that answers the card from the memo knows it settled.
    ASSERT_TRUE(tf::build_source_inventory(text, tree, expressions, &memo).has_value());
    memo.settled_spans(spans);
    EXPECT_EQ(spans, expected);
  }
}

TEST(ElementPlanMemo, RunsGiveTheTextsOfRunsThatRememberNothing) {
  // Templates that take several passes: rows of cells written on one line,
  // whose expressions fit the room of a line they share and no longer fit
  // once the layout has put each cell on a line of its own.
  std::vector<std::string> sources;
  for (int seed = 0; seed < 4; ++seed) {
    std::string text = "<div>\n";
    for (int row = 0; row < 12; ++row) {
      text += "<table class=\"data\"><tr class=\"r" + std::to_string(row) + "\">";
      for (int cell = 0; cell < 3 + (row + seed) % 4; ++cell)
        text += "<td>{{ '%.2f' % row.value_" + std::to_string(cell) + " * row.quantity_" + std::to_string(seed) +
                " + row.adjustment_of_the_row_for_its_cell_number }}</td>";
      text += "</tr></table>\n<p>{# note #} plain words {{x}}</p>\n";
    }
    sources.push_back(text + "</div>\n");
  }
  for (const std::string& source : sources) {
    auto remembered = tf::run_format_passes(source);
    auto forgetful = tolvo_test::run_passes_planned_afresh(source);
    ASSERT_TRUE(remembered.has_value()) << remembered.error().message;
    ASSERT_TRUE(forgetful.has_value()) << forgetful.error().message;
    EXPECT_EQ(remembered->text, forgetful->text);
    EXPECT_EQ(remembered->passes, forgetful->passes);
    EXPECT_GT(remembered->passes, 2u);
    EXPECT_TRUE(remembered->first_inventory == forgetful->first_inventory);
  }
}

}  // namespace
