// mark_html: where root attributes land, how placeholders cut the text, and
// that everything else is copied through.
#include "tolvo_html_transform/marker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tolvo::html {
namespace {

struct Placeholder {
  std::string id;
  std::string html;
  // True for a template at depth zero. Its `html` then carries the root attributes: with root `a`,
  // the one after the text `x` reads `<template c-render-id="e" a="">`, while one inside a `div`
  // is copied as written.
  bool root_level;
  bool operator==(const Placeholder&) const = default;
};

// One row of the table. `segments` must hold one entry more than `placeholders`, because n
// placeholders cut the text n times; empty input still has the single segment "".
struct MarkCase {
  std::string html;
  // Bare attribute names. They are written as ` name=""` in this order, even when the tag already
  // has one of that name: `<div a="1">` becomes `<div a="1" a="">`.
  std::vector<std::string> root;
  std::vector<std::string> segments;
  std::vector<Placeholder> placeholders;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of its
// type. The input alone identifies the failing row.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.html; }
void PrintTo(const Placeholder& p, std::ostream* os) { *os << "(" << p.id << ", " << p.html << ", " << p.root_level << ")"; }

const std::vector<std::string> kA = {"a"};

class MarkTable : public testing::TestWithParam<MarkCase> {};

TEST_P(MarkTable, SegmentsAndPlaceholders) {
  const MarkCase& c = GetParam();
  MarkedHtml marked = mark_html(c.html, c.root, "c-render-id");
  std::vector<std::string> segments;
  // The bound is inclusive: the last index is the text after the final placeholder. For two
  // adjacent templates in a `div` this collects `<div a="">`, an empty string and `</div>`.
  for (size_t i = 0; i <= marked.placeholders.size(); ++i) segments.emplace_back(marked.segment(i));
  std::vector<Placeholder> placeholders;
  for (size_t i = 0; i < marked.placeholders.size(); ++i) {
    // The id is compared as raw attribute text, so `a&amp;b` is expected undecoded, and an
    // attribute without a value gives an empty id.
    placeholders.push_back({std::string(marked.placeholders[i].id), std::string(marked.placeholder_html(i)),
                            marked.placeholders[i].root_level});
  }
  EXPECT_EQ(segments, c.segments);
  EXPECT_EQ(placeholders, c.placeholders);
}

// A placeholder is a `template` that carries the given attribute and has at most whitespace before
// its end tag; names match in either letter case. It leaves the depth as it was, so a `p` after a
// root-level one still gets the names. The root attributes go inside the placeholder's own start
// tag and so show up in its html, not in the segments around it.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, MarkTable,
    testing::Values(
        MarkCase{R"(<div><template c-render-id="c2"></template></div>)", {"data-cid-c1"},
                 {R"(<div data-cid-c1="">)", "</div>"},
                 {{"c2", R"(<template c-render-id="c2"></template>)", false}}},
        MarkCase{"", kA, {""}, {}},
        MarkCase{R"(x<template c-render-id="e"></template>)", kA, {"x", ""},
                 {{"e", R"(<template c-render-id="e" a=""></template>)", true}}},
        MarkCase{R"(<div><template c-render-id="1"></template><template c-render-id="2"></template></div>)", kA,
                 {R"(<div a="">)", "", "</div>"},
                 {{"1", R"(<template c-render-id="1"></template>)", false},
                  {"2", R"(<template c-render-id="2"></template>)", false}}},
        MarkCase{"<p></p><template c-render-id=\"x\">\n  </template><p></p>", {"a", "b"},
                 {R"(<p a="" b=""></p>)", R"(<p a="" b=""></p>)"},
                 {{"x", "<template c-render-id=\"x\" a=\"\" b=\"\">\n  </template>", true}}},
        MarkCase{R"(<TEMPLATE c-Render-ID="x"></Template >)", {}, {"", ""},
                 {{"x", R"(<TEMPLATE c-Render-ID="x"></Template >)", true}}},
        MarkCase{R"(<template c-render-id></template><template c-render-id='a&amp;b'></template>)", {},
                 {"", "", ""},
                 {{"", "<template c-render-id></template>", true},
                  {"a&amp;b", "<template c-render-id='a&amp;b'></template>", true}}},
        // The last of several placeholder attributes gives the id.
        MarkCase{R"(<template c-render-id="1" C-RENDER-ID=2></template>)", {}, {"", ""},
                 {{"2", R"(<template c-render-id="1" C-RENDER-ID=2></template>)", true}}},
        // Not placeholders: self-closing, a body, a missing `>`, another
        // attribute, another element.
        MarkCase{R"(<template c-render-id="x"/><p>)", kA, {R"(<template c-render-id="x" a=""/><p a="">)"}, {}},
        MarkCase{R"(<template c-render-id="x">text</template>)", kA,
                 {R"(<template c-render-id="x" a="">text</template>)"}, {}},
        MarkCase{R"(<template c-render-id="x"><!----></template>)", kA,
                 {R"(<template c-render-id="x" a=""><!----></template>)"}, {}},
        MarkCase{R"(<template c-render-id="x"></template)", kA, {R"(<template c-render-id="x" a=""></template)"}, {}},
        MarkCase{R"(<template c-other="x"></template>)", kA, {R"(<template c-other="x" a=""></template>)"}, {}},
        MarkCase{R"(<div c-render-id="x"></div>)", kA, {R"(<div c-render-id="x" a=""></div>)"}, {}},
        // A template whose body is not only its end tag is markup at depth 1.
        MarkCase{R"(<template c-render-id="x"><template c-render-id="y"></template>)", kA,
                 {R"(<template c-render-id="x" a="">)", ""},
                 {{"y", R"(<template c-render-id="y"></template>)", false}}}));

// Tags at depth zero get the names right after their last attribute, before trailing whitespace,
// `/` or `>`. In `<a href=/x/>` the last slash is part of the unquoted value, so the names follow
// it. Void and self-closed tags do not raise the depth, which keeps the tag after them at root
// level. A tag cut off by the end of input still gets the names, at the very end. `</br>` leaves
// the depth alone, whereas `</>` lowers it.
INSTANTIATE_TEST_SUITE_P(
    RootAttributes, MarkTable,
    testing::Values(
        MarkCase{"<div>x</div><p>y</p>", kA, {R"(<div a="">x</div><p a="">y</p>)"}, {}},
        MarkCase{"<div><span></span></div>", kA, {R"(<div a=""><span></span></div>)"}, {}},
        MarkCase{"<br><img src=x><div>", kA, {R"(<br a=""><img src=x a=""><div a="">)"}, {}},
        MarkCase{"<div/><p>", kA, {R"(<div a=""/><p a="">)"}, {}},
        MarkCase{"<p>", {"data-a", "data-b"}, {R"(<p data-a="" data-b="">)"}, {}},
        MarkCase{R"(<div class="x" >)", kA, {R"(<div class="x" a="" >)"}, {}},
        MarkCase{R"(<img src="x" />)", kA, {R"(<img src="x" a="" />)"}, {}},
        MarkCase{"<br/>", kA, {R"(<br a=""/>)"}, {}},
        MarkCase{"<input disabled>", kA, {R"(<input disabled a="">)"}, {}},
        MarkCase{"<a href=/x/>", kA, {R"(<a href=/x/ a="">)"}, {}},
        MarkCase{R"(<div a="1">)", kA, {R"(<div a="1" a="">)"}, {}},
        MarkCase{"<div x = 'y' >", kA, {R"(<div x = 'y' a="" >)"}, {}},
        MarkCase{"<div\tid\n=\r\"1\"\f>", kA, {"<div\tid\n=\r\"1\" a=\"\"\f>"}, {}},
        MarkCase{R"(<div class="x")", kA, {R"(<div class="x" a="")"}, {}},
        MarkCase{R"(<div class="x)", kA, {R"(<div class="x a="")"}, {}},
        MarkCase{"<div x=", kA, {R"(<div x= a="")"}, {}},
        MarkCase{"<div", kA, {R"(<div a="")"}, {}},
        // Stray end tags: the depth goes below zero and stays there.
        MarkCase{"</div><p>", kA, {"</div><p>"}, {}},
        MarkCase{"</br><p>", kA, {R"(</br><p a="">)"}, {}},
        MarkCase{"</><p>", kA, {"</><p>"}, {}},
        MarkCase{"<div></div ><p>", kA, {R"(<div a=""></div ><p a="">)"}, {}}));

// Bodies of script, style, title and textarea are passed over up to their own end tag, or to the
// end of input without one; `</scriptx>` does not end a script. In `<!--><p>--><p>` the dashes
// that open the comment cannot also close it, so the first `p` lies inside the comment and just
// the second gets `a`. A `<` before a space, a digit or the end of input is text.
INSTANTIATE_TEST_SUITE_P(
    Verbatim, MarkTable,
    testing::Values(
        MarkCase{"<script>if (a<b) {}</script><p>", kA, {R"(<script a="">if (a<b) {}</script><p a="">)"}, {}},
        MarkCase{"<style>a<b{}</STYLE ><p>", kA, {R"(<style a="">a<b{}</STYLE ><p a="">)"}, {}},
        MarkCase{"<title><b></title><p>", kA, {R"(<title a=""><b></title><p a="">)"}, {}},
        MarkCase{"<textarea><template c-render-id=x></template></textarea>", kA,
                 {R"(<textarea a=""><template c-render-id=x></template></textarea>)"}, {}},
        MarkCase{"<script>x<p>", kA, {R"(<script a="">x<p>)"}, {}},
        MarkCase{"<script/><p>", kA, {R"(<script a=""/><p a="">)"}, {}},
        MarkCase{"<script>x</scriptx>y</script><p>", kA, {R"(<script a="">x</scriptx>y</script><p a="">)"}, {}},
        MarkCase{"<script>x</script", kA, {R"(<script a="">x</script)"}, {}},
        MarkCase{"<!-- <div> --><p>", kA, {R"(<!-- <div> --><p a="">)"}, {}},
        MarkCase{"<!DOCTYPE html><?xml version=\"1.0\"?><![CDATA[<div>]]><p>", kA,
                 {R"(<!DOCTYPE html><?xml version="1.0"?><![CDATA[<div>]]><p a="">)"}, {}},
        MarkCase{"<!-- <p>", kA, {"<!-- <p>"}, {}},
        MarkCase{"<!--><p>--><p>", kA, {R"(<!--><p>--><p a="">)"}, {}},
        MarkCase{"<![CDATA[<p>", kA, {"<![CDATA[<p>"}, {}},
        MarkCase{"<!-", kA, {"<!-"}, {}},
        MarkCase{"a < b<1><", kA, {"a < b<1><"}, {}}));

// Joining the result and removing the spliced text gives the input back, for
// inputs made of pieces of every construct, well formed or not.
TEST(MarkHtml, CopiesEverythingElseThrough) {
  // Openers and closers are separate pieces, so joining them at random gives unclosed comments,
  // nested templates and stray end tags as well as complete elements. No piece may contain the
  // spliced text below, or its removal would take away input.
  const std::vector<std::string> pieces = {
      "<div>", "</div>", "<p class=\"x\">", "<br>", "<img src=x/>", "</br>", "<template c-render-id=\"7\">",
      "</template>", "<script>", "</script>", "<!--", "-->", "<![CDATA[", "]]>", "<!", "<?", ">", "<", "/",
      "\"", "'", "=", " ", "\n", "text", "é", "c-render-id", "<TEMPLATE C-RENDER-ID=k>", "</TEMPLATE >"};
  const std::vector<std::string> root = {"zq1", "zq2"};
  const std::string spliced = " zq1=\"\" zq2=\"\"";
  std::mt19937 rng(18);
  size_t placeholders = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string html;
    int count = static_cast<int>(rng() % 24);
    for (int i = 0; i < count; ++i) html += pieces[rng() % pieces.size()];
    MarkedHtml marked = mark_html(html, root, "c-render-id");
    std::string joined;
    for (size_t i = 0; i < marked.placeholders.size(); ++i) {
      joined += marked.segment(i);
      joined += marked.placeholder_html(i);
    }
    // The loop adds the segment before each placeholder; the text after the last one is still due,
    // or the whole text when there was none.
    joined += marked.segment(marked.placeholders.size());
    ASSERT_EQ(joined, marked.text);
    std::string restored;
    // Copies what lies between the hits. The spliced text is 14 characters long, so in `<div
    // zq1="" zq2="">` the hit at 4 appends `<div`, the search goes on at 18, and the final miss
    // appends `>`.
    for (size_t at = 0;;) {
      size_t hit = joined.find(spliced, at);
      restored.append(joined, at, hit == std::string::npos ? std::string::npos : hit - at);
      if (hit == std::string::npos) break;
      at = hit + spliced.size();
    }
    ASSERT_EQ(restored, html);
    placeholders += marked.placeholders.size();
  }
  EXPECT_GT(placeholders, 0u);  // the pieces do form placeholders
}

}  // namespace
}  // namespace tolvo::html
