// The comment map, gap comments and the association rules over parsed
// templates.
#include "tolvo_template_formatter/comment_association.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "body_walk_support.h"
#include "tolvo_template_formatter/tag_comments.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using tf::CommentAssociation;
using tf::OffsetPair;

// The entry of the template comment whose text first appears at `needle` in
// `source`, after walking the whole template.
struct Found {
  tf::CommentEntry entry;
  bool walked = false;
};

Found association_of(std::string_view source, std::string_view needle) {
  const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(source);
  EXPECT_FALSE(walk.failure) << source << ": " << walk.failure->message;
  const size_t at = source.find(needle);
  EXPECT_NE(at, std::string_view::npos);
  const std::optional<tf::CommentEntry> entry =
      walk.comments.find({at, at + needle.size(), tf::CommentKind::TemplateComment});
  EXPECT_TRUE(entry) << source;
  return entry ? Found{*entry, true} : Found{};
}

// One row of an association table: the comment `comment` of `source` ends
// with `association`, `target` and `scope`.
struct AssociationCase {
  const char* source;
  const char* comment;
  CommentAssociation association;
  std::optional<OffsetPair> target;
  OffsetPair scope;
};

void expect_association(const AssociationCase& c) {
  const Found found = association_of(c.source, c.comment);
  ASSERT_TRUE(found.walked) << c.source;
  EXPECT_EQ(found.entry.association, c.association) << c.source;
  EXPECT_EQ(found.entry.target, c.target) << c.source;
  EXPECT_EQ(found.entry.scope, c.scope) << c.source;
}

TEST(CommentKind, FromTheTokenText) {
  EXPECT_EQ(tf::comment_kind("{#"), tf::CommentKind::TemplateComment);
  EXPECT_EQ(tf::comment_kind("{# a #}"), tf::CommentKind::TemplateComment);
  EXPECT_EQ(tf::comment_kind("<!--"), tf::CommentKind::MarkupComment);
  EXPECT_EQ(tf::comment_kind("<!--x-->"), tf::CommentKind::MarkupComment);
  EXPECT_EQ(tf::comment_kind("<!-"), tf::CommentKind::OtherComment);
  EXPECT_EQ(tf::comment_kind("# note"), tf::CommentKind::OtherComment);
  EXPECT_EQ(tf::comment_kind("{"), tf::CommentKind::OtherComment);
}

TEST(CommentAssociation, BodyRules) {
  const AssociationCase cases[] = {
      {"<p>a</p> {# note #}", "{# note #}", CommentAssociation::TrailingItem, OffsetPair{0, 8}, {0, 19}},
      {"{# note #}\n<p>a</p>", "{# note #}", CommentAssociation::LeadingItem, OffsetPair{11, 19}, {0, 19}},
      {"<div>{# c #}</div>", "{# c #}", CommentAssociation::DanglingInBody, std::nullopt, {5, 12}},
      // On a line of its own between two items it leads the next one.
      {"<p>a</p>\n{# c #}\n<p>b</p>", "{# c #}", CommentAssociation::LeadingItem, OffsetPair{17, 25}, {0, 25}},
      // Another comment between it and the next item leaves it dangling.
      {"{# a #} {# b #}\n<p>x</p>", "{# a #}", CommentAssociation::DanglingInBody, std::nullopt, {0, 24}},
      {"{# a #} {# b #}\n<p>x</p>", "{# b #}", CommentAssociation::LeadingItem, OffsetPair{16, 24}, {0, 24}},
      {"<p>a</p>\n{# c #}", "{# c #}", CommentAssociation::DanglingInBody, std::nullopt, {0, 16}},
      // Expressions and texts are items too.
      {"{{ x }} {# c #}\n", "{# c #}", CommentAssociation::TrailingItem, OffsetPair{0, 7}, {0, 16}},
      {"<b>{# c #}\n  {{ y }}</b>", "{# c #}", CommentAssociation::LeadingItem, OffsetPair{13, 20}, {3, 20}},
  };
  for (const auto& c : cases) expect_association(c);
}

TEST(CommentAssociation, LongRunsOfCommentsBetweenItems) {
  // A run on the line of an item trails it; on the next line only the last
  // comment before the next item leads it, the others dangle.
  constexpr int kRun = 2000;
  std::string source = "<p>a</p>";
  for (int i = 0; i < kRun; ++i) source += " {# c #}";
  source += "\n";
  for (int i = 0; i < kRun; ++i) source += "{# d #} ";
  const uint64_t second = source.size();
  source += "\n<p>b</p>";
  const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(source);
  ASSERT_FALSE(walk.failure) << walk.failure->message;
  size_t trailing = 0;
  size_t dangling = 0;
  size_t leading = 0;
  for (const auto& [key, entry] : walk.comments.rows()) {
    if (entry.text == "{# c #}") {
      trailing += entry.association == CommentAssociation::TrailingItem && entry.target == OffsetPair{0, 8};
    } else if (entry.association == CommentAssociation::LeadingItem) {
      ++leading;
      EXPECT_EQ(key.end, second - 1);
      EXPECT_EQ(entry.target, (OffsetPair{second + 1, source.size()}));
    } else {
      dangling += entry.association == CommentAssociation::DanglingInBody;
    }
  }
  EXPECT_EQ(trailing, static_cast<size_t>(kRun));
  EXPECT_EQ(leading, 1u);
  EXPECT_EQ(dangling, static_cast<size_t>(kRun - 1));
}

TEST(CommentAssociation, StartTagEndTagAndAttributeValueRules) {
  const AssociationCase cases[] = {
      {R"(<div class="a" {# c #}></div>)", "{# c #}", CommentAssociation::TrailingAttribute, OffsetPair{5, 14},
       {0, 23}},
      {R"(<div {# c #} class="a"></div>)", "{# c #}", CommentAssociation::LeadingAttribute, OffsetPair{13, 22},
       {0, 23}},
      {"<div\n  class=\"a\"\n  {# c #}\n></div>", "{# c #}", CommentAssociation::DanglingInStartTag, std::nullopt,
       {0, 28}},
      {"<div></div {# c #}>", "{# c #}", CommentAssociation::InEndTag, OffsetPair{7, 10}, {5, 19}},
  };
  for (const auto& c : cases) expect_association(c);
}

TEST(CommentAssociation, TemplateValueCommentsBelongToTheValueBody) {
  // The start tag alone ties the comment to its attribute; the value's own
  // plan then associates it inside the value's body.
  const std::string source = R"(<c-comp c-label="<>{# c #}<b>x</b></>"/>)";
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree);
  tf::CommentMap map = tf::CommentMap::from_comments(tree->comments);
  const auto& tag = tree->elements.front().as_node().start_tag();
  ASSERT_TRUE(tf::associate_start_tag_comments(map, tag, source, 0));
  const std::optional<tf::CommentEntry> entry = map.find({19, 26, tf::CommentKind::TemplateComment});
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->association, CommentAssociation::InAttributeValue);
  EXPECT_EQ(entry->target, (OffsetPair{8, 38}));

  const Found walked = association_of(source, "{# c #}");
  EXPECT_EQ(walked.entry.association, CommentAssociation::LeadingItem);
  EXPECT_EQ(walked.entry.target, (OffsetPair{26, 34}));
}

TEST(CommentAssociation, CommentsMissingFromTheMapFail) {
  const std::string source = R"(<p>a</p> {# c #}<div c-label="<>{# d #}</>"></div>)";
  auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree);
  tf::CommentMap empty;

  // An index made for a map that lacks the body's comment finds no row for
  // it, and the body's association fails.
  {
    tf::GapCommentIndex index(tree->comments, &empty);
    const std::vector<tf::ItemSpan> spans = tf::item_spans(tf::body_item_pointers(tree->elements));
    tf::GapComments gaps;
    tf::collect_gap_comments(spans, index, 0, source.size(), gaps);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps.slots[0].row, tf::CommentMap::kNoRow);
    auto done = tf::associate_body_comments(empty, spans, gaps, source, 0, 0, source.size());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "formatter comment association did not match the parser inventory");
  }

  const tp::Comment& comment = tree->comments.front();
  auto body = tf::associate_comment(empty, comment, 0, CommentAssociation::DanglingInBody, std::nullopt, std::nullopt);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().message, "formatter comment association did not match the parser inventory");
  EXPECT_EQ(body.error().kind, tf::TemplateFormatErrorKind::Invariant);
  EXPECT_FALSE(body.error().range);

  // A base that moves the spans away from the parse misses them too.
  tf::CommentMap map = tf::CommentMap::from_comments(tree->comments);
  EXPECT_FALSE(tf::associate_comment(map, comment, 1, CommentAssociation::DanglingInBody, std::nullopt, std::nullopt));
  EXPECT_TRUE(tf::associate_comment(map, comment, 0, CommentAssociation::DanglingInBody, std::nullopt, std::nullopt));

  const auto& tag = tree->elements.back().as_node().start_tag();
  auto value = tf::associate_start_tag_comments(empty, tag, "", 0);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "formatter attribute comment did not match the parser inventory");
  EXPECT_EQ(value.error().kind, tf::TemplateFormatErrorKind::Invariant);
}

TEST(CommentMap, OneEntryPerDistinctKeyStartingFromItsKind) {
  tp::Comment a{{"{# a #}", 4, 11, {}}, {" a ", 6, 9, {}}};
  tp::Comment markup{{"<!-- m -->", 0, 10, {}}, {" m ", 4, 7, {}}};
  const tf::CommentMap map = tf::CommentMap::from_comments(std::vector<tp::Comment>{a, markup, a});
  ASSERT_EQ(map.rows().size(), 2u);
  EXPECT_EQ(map.rows()[0].first, (tf::CommentKey{0, 10, tf::CommentKind::MarkupComment}));
  EXPECT_EQ(map.rows()[0].second.association, CommentAssociation::MarkupComment);
  EXPECT_EQ(map.rows()[1].second.association, CommentAssociation::Unassociated);
  EXPECT_EQ(map.rows()[1].second.text, "{# a #}");
  EXPECT_EQ(map.unassociated_count(), 1u);
}

TEST(CollectGapComments, HandBuiltListsMatchTheScan) {
  // Out-of-order and repeated comments, items out of order: the result is the
  // scan's, in source order without repeats.
  auto comment = [](uint64_t start, uint64_t end) {
    return tp::Comment{{"{# x #}", start, end, {}}, {" x ", start + 2, end - 2, {}}};
  };
  const tp::SharedList<tp::Comment> comments(
      std::vector<tp::Comment>{comment(30, 37), comment(0, 7), comment(12, 19), comment(0, 7), comment(50, 57)});
  tf::GapCommentIndex index(comments);
  const struct {
    std::vector<tf::ItemSpan> items;
    uint64_t start, end;
  } cases[] = {
      {{{10, 20}}, 0, 40},
      {{{10, 20}, {8, 9}}, 0, 40},
      {{}, 1, 57},
      {{{0, 60}}, 0, 60},
      {{{11, 40}}, 0, 57},
  };
  for (const auto& c : cases) {
    std::vector<tf::ItemSpan> got;
    for (const tp::Comment* found : tf::collect_gap_comments(c.items, index, c.start, c.end)) {
      got.push_back({found->token.start_index, found->token.end_index});
    }
    EXPECT_EQ(got, tolvo_test::scanned_gap_comments(comments, c.items, c.start, c.end)) << c.start << ".." << c.end;
  }
}

TEST(CollectGapComments, EachCommentCarriesItsMapRow) {
  // Template comments among markup and Python comments, one sharing its span
  // with a markup comment, repeated and out of order: each gap comment's row
  // is the one the map gives its key.
  auto comment = [](std::string_view text, uint64_t start) {
    return tp::Comment{{text, start, start + text.size(), {}}, {text, start, start + text.size(), {}}};
  };
  for (const bool ordered : {true, false}) {
    std::vector<tp::Comment> list = {comment("<!-- m -->", 0), comment("{# a #}", 12),  comment("# p", 20),
                                     comment("{# b #}", 30),   comment("<!--x->", 30), comment("{# b #}", 30),
                                     comment("{# c #}", 40),   comment("<!-- n -->", 50), comment("{# d #}", 61)};
    if (!ordered) std::reverse(list.begin(), list.end());
    const tp::SharedList<tp::Comment> comments(std::move(list));
    tf::CommentMap map = tf::CommentMap::from_comments(comments);
    tf::GapCommentIndex index(comments, &map);
    tf::GapComments gaps;
    tf::collect_gap_comments({}, index, 0, 100, gaps);
    ASSERT_EQ(gaps.size(), 4u);
    for (const tf::GapComments::Slot& slot : gaps.slots) {
      const size_t row = map.row_of(tf::CommentKey{slot.start, slot.end, tf::CommentKind::TemplateComment});
      ASSERT_NE(row, tf::CommentMap::kNoRow);
      EXPECT_EQ(slot.row, row) << slot.start;
    }
  }
}

TEST(CollectGapComments, BodiesSearchedForwardAndBack) {
  // Forty comments; bodies asked for in and out of walk order, near and far
  // from the last one, get what the scan gets.
  std::vector<tp::Comment> list;
  for (uint64_t i = 0; i < 40; ++i) {
    list.push_back(tp::Comment{{"{# x #}", 10 * i, 10 * i + 7, {}}, {" x ", 10 * i + 2, 10 * i + 5, {}}});
  }
  const tp::SharedList<tp::Comment> comments(std::move(list));
  tf::GapCommentIndex index(comments);
  const struct {
    std::vector<tf::ItemSpan> items;
    uint64_t start, end;
  } bodies[] = {
      {{}, 0, 400},           {{{8, 9}}, 5, 30},      {{{30, 45}}, 20, 60},   {{}, 61, 69},
      {{{100, 200}}, 95, 250}, {{}, 300, 320},        {{{12, 18}}, 10, 20},   {{{355, 380}}, 350, 400},
      {{}, 0, 7},             {{{250, 260}}, 240, 270}, {{{0, 400}}, 0, 400}, {{}, 397, 400},
  };
  for (const auto& body : bodies) {
    std::vector<tf::ItemSpan> got;
    for (const tp::Comment* found : tf::collect_gap_comments(body.items, index, body.start, body.end)) {
      got.push_back({found->token.start_index, found->token.end_index});
    }
    EXPECT_EQ(got, tolvo_test::scanned_gap_comments(comments, body.items, body.start, body.end))
        << body.start << ".." << body.end;
  }
}

// What the body rules give a gap comment `comment` of a body with `items`,
// found by scanning every item: the reference for the association walk.
struct RuleResult {
  CommentAssociation association;
  std::optional<OffsetPair> target;
};

RuleResult body_rule(std::string_view source, const std::vector<tf::ItemSpan>& items, tf::ItemSpan comment) {
  auto slice = [&](uint64_t start, uint64_t end) {
    return start < end ? source.substr(start, end - start) : std::string_view();
  };
  const tf::ItemSpan* prev = nullptr;
  const tf::ItemSpan* next = nullptr;
  for (const tf::ItemSpan& item : items) {
    if (tf::is_structural_whitespace(slice(item.start, item.end))) continue;
    if (item.end <= comment.start) prev = &item;
    if (next == nullptr && item.start >= comment.end) next = &item;
  }
  if (prev != nullptr && slice(prev->end, comment.start).find_first_of("\n\r") == std::string_view::npos) {
    return {CommentAssociation::TrailingItem, OffsetPair{prev->start, prev->end}};
  }
  if (next != nullptr && tf::is_structural_whitespace(slice(comment.end, next->start))) {
    return {CommentAssociation::LeadingItem, OffsetPair{next->start, next->end}};
  }
  return {CommentAssociation::DanglingInBody, std::nullopt};
}

// Every gap comment of every body of `walk` (a walk of `source`) ends with
// what the rules give.
void expect_body_rules(const std::string& source, const tolvo_test::TemplateWalk& walk) {
  ASSERT_FALSE(walk.failure) << source << "\n" << walk.failure->message;
  for (const tolvo_test::WalkedBody& body : walk.bodies) {
    for (const tf::ItemSpan& comment : body.gap_comments) {
      const std::optional<tf::CommentEntry> entry =
          walk.comments.find({comment.start, comment.end, tf::CommentKind::TemplateComment});
      ASSERT_TRUE(entry) << source << " at " << comment.start;
      const RuleResult expected = body_rule(source, body.items, comment);
      EXPECT_EQ(entry->association, expected.association) << source << " at " << comment.start;
      EXPECT_EQ(entry->target, expected.target) << source << " at " << comment.start;
      EXPECT_EQ(entry->scope, (OffsetPair{body.start, body.end})) << source << " at " << comment.start;
    }
  }
}

void expect_body_rules(const std::string& source) { expect_body_rules(source, tolvo_test::walk_template(source)); }

TEST(CommentAssociation, RunsOfCommentsFollowTheRules) {
  // Comments packed between items, across lines, inside multi-line comments
  // and next to whitespace texts and empty bodies.
  const char* sources[] = {
      "<p>x</p> {# a\nb #} {# c #}\n<p>y</p>",
      "<p>x</p>{# a #}{# b #}\n\n{# c #}<p>y</p>",
      "{# a #}\r\n{# b #}\r<b>y</b>  {# c #}  ",
      "<div>\n  {# a #}\n</div>{# b #}\t{{ z }}\f{# c #}",
      "text {# a #} more\n{# b #} {{ w }} {# c #}\n  {# d #}",
      "<ul><li>a</li>{# a #}<li>b</li>\n{# b #}   {# c #}<li>c</li></ul>",
  };
  for (const char* source : sources) expect_body_rules(source);

  // Random runs of items, whitespace and comments.
  std::mt19937 random(7);
  const char* pieces[] = {"<p>x</p>", "{{ y }}", "text", " ", "\n  ", "\r\n", "{# c #}", "{# m\n #}", "<i></i>"};
  for (int round = 0; round < 300; ++round) {
    std::string source;
    const int length = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) source += pieces[random() % std::size(pieces)];
    expect_body_rules(source);
    expect_body_rules("<div>" + source + "</div>");
  }
}

// Generated templates with template comments in bodies, start tags, end tags
// and template-valued attributes, nested a few levels.
std::string generated_template(std::mt19937& random) {
  std::string out;
  std::vector<std::string> open;
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int steps = 20 + pick(60);
  for (int step = 0; step < steps; ++step) {
    switch (pick(11)) {
      case 0:
        out += "{# c" + std::to_string(step) + " #}";
        break;
      case 1:
        out += pick(2) ? "\n  " : " ";
        break;
      case 2:
        out += "{{ x" + std::to_string(step) + " }}";
        break;
      case 3:
        out += "text";
        break;
      case 4:
      case 5: {
        const char* names[] = {"div", "span", "p", "ul", "section"};
        const std::string name = names[pick(5)];
        out += "<" + name;
        if (pick(2)) out += " {# s #}";
        if (pick(2)) out += " class=\"a\"";
        if (pick(2)) out += pick(2) ? " {# t #}" : "\n{# u #}";
        out += ">";
        open.push_back(name);
        break;
      }
      case 6:
        if (!open.empty()) {
          out += "</" + open.back() + (pick(2) ? " {# e #}>" : ">");
          open.pop_back();
        }
        break;
      case 7:
        out += R"(<c-if cond="a">{# i #}<p>y</p></c-if>{# between #}<c-else><div>z</div></c-else>)";
        break;
      case 8:
        out += R"(<c-comp c-label="<>{# v #}<b>{{ w }}</b> {# w #}</>" {# after #}/>)";
        break;
      case 9:
        out += "<br/>";
        break;
      default:
        out += "<!-- m -->";
        break;
    }
  }
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
}

TEST(CommentAssociation, EveryTemplateCommentOfGeneratedTemplatesIsAssociated) {
  std::mt19937 random(41);
  for (int round = 0; round < 120; ++round) {
    const std::string source = generated_template(random);
    const tolvo_test::TemplateWalk walk = tolvo_test::walk_template(source);
    ASSERT_FALSE(walk.failure) << source << "\n" << walk.failure->message;
    EXPECT_EQ(walk.comments.unassociated_count(), 0u) << source;
    expect_body_rules(source, walk);
    for (const auto& [key, entry] : walk.comments.rows()) {
      EXPECT_NE(entry.association, CommentAssociation::Unassociated) << source << " at " << key.start;
    }
    // Top-level and element bodies find their gap comments as the scan does.
    for (const tolvo_test::WalkedBody& body : walk.bodies) {
      std::vector<tf::ItemSpan> scanned = tolvo_test::scanned_gap_comments(walk.tree.comments, body.items,
                                                                           body.start, body.end);
      // Bodies of attribute values were parsed on their own; their comments
      // appear in the document's list at the same absolute spans.
      EXPECT_EQ(body.gap_comments, scanned) << source << " body " << body.start << ".." << body.end;
    }
  }
}

}  // namespace

namespace {

// Every "{#" … "#}" of `source`, as template comment keys.
std::vector<tf::CommentKey> written_comments(std::string_view source) {
  std::vector<tf::CommentKey> keys;
  for (size_t at = source.find("{#"); at != std::string_view::npos; at = source.find("{#", at + 2))
    keys.push_back({at, source.find("#}", at) + 2, tf::CommentKind::TemplateComment});
  return keys;
}

TEST(TagComments, TheCommentsAParseLeavesOutOfItsListAreFound) {
  // The parse keeps these comments in their tags alone: the attributes'
  // comments of a void element written without "/>", every comment of a
  // <c-raw>'s tags, and those inside another tag's fragment value.
  const char* sources[] = {
      R"(<br c-label="<>{# c #}</>">)",
      R"(x <input class="a" c-alt="<><b>{# c #}</b></>" {# d #}>)",
      R"(<c-raw {# c #}>text</c-raw {# d #}>)",
      R"(<div><c-card c-slot="<><img c-a='<>{# c #}</>'></>"></c-card></div>)",
      R"(<p c-x="<><c-raw {# c #}></c-raw></>"></p>)",
  };
  for (const char* source : sources) {
    auto tree = tp::parse_template_source(source, tp::ExpressionLanguageCode::NotGiven);
    ASSERT_TRUE(tree) << source;
    const tf::CommentMap listed = tf::CommentMap::from_comments(tree->comments);
    EXPECT_TRUE(tf::may_lack_tag_comments(source, listed)) << source;
    const tf::TagComments found = tf::tag_comments(*tree);
    const tf::CommentMap map = tf::CommentMap::from_comments(tree->comments, found.comments);
    std::vector<tf::CommentKey> keys;
    for (const auto& [key, entry] : map.rows()) {
      keys.push_back(key);
      EXPECT_EQ(entry.association, CommentAssociation::Unassociated) << source;
      EXPECT_EQ(entry.text, std::string_view(source).substr(key.start, key.end - key.start)) << source;
    }
    EXPECT_EQ(keys, written_comments(source)) << source;
  }
  // A text whose every "{#" the list holds needs no search.
  const std::string listed_all = R"(<p {# c #} c-x="<>{# d #}</>"></p>{# e #})";
  auto tree = tp::parse_template_source(listed_all, tp::ExpressionLanguageCode::NotGiven);
  ASSERT_TRUE(tree);
  EXPECT_FALSE(tf::may_lack_tag_comments(listed_all, tf::CommentMap::from_comments(tree->comments)));
  EXPECT_FALSE(tf::may_lack_tag_comments("<br c-label=\"<>x</>\">", tf::CommentMap()));
}

TEST(CommentMap, KeysGivenBesideTheListMergeIntoOneRowEach) {
  tp::Comment a{{"{# a #}", 4, 11, {}}, {" a ", 6, 9, {}}};
  const std::pair<tf::CommentKey, std::string_view> more[] = {
      {{20, 27, tf::CommentKind::TemplateComment}, "{# b #}"},
      {{4, 11, tf::CommentKind::TemplateComment}, "{# x #}"},  // listed already: the list's text stays
      {{0, 2, tf::CommentKind::TemplateComment}, "{#"},
  };
  const tf::CommentMap map = tf::CommentMap::from_comments(std::vector<tp::Comment>{a}, more);
  const auto rows = map.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first.start, 0u);
  EXPECT_EQ(rows[1].second.text, "{# a #}");
  EXPECT_EQ(rows[2].second.text, "{# b #}");
  EXPECT_EQ(map.unassociated_count(), 3u);
}

}  // namespace
