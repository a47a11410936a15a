// transform_html: added names, written forms, tracking, end-tag checks and
// the tokenizer's errors.
#include "tolvo_html_transform/transform.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tolvo::html {
namespace {

struct Tracked {
  std::string value;
  bool root_level;
  bool operator==(const Tracked&) const = default;
};

// Rows are filled by position, so one that sets `tracking` must also spell out `check_end_names`.
// An error row puts the message in `expected` and leaves `tracked` empty, since `run` returns no
// elements on failure.
struct TransformCase {
  std::string html;
  // Names for tags at depth zero. They are written before those of `all`, and repeats are kept:
  // root `a`, `a` plus all `a` gives three times ` a=""`.
  std::vector<std::string> root;
  std::vector<std::string> all;
  std::string expected;  // the output, or the error message
  // When off, an end tag may close an element of another name, as in `<div></span>`, but one with
  // nothing open still fails.
  bool check_end_names = false;
  std::optional<std::string> tracking = std::nullopt;
  std::vector<Tracked> tracked = {};
};

void PrintTo(const TransformCase& c, std::ostream* os) { *os << c.html; }
void PrintTo(const Tracked& t, std::ostream* os) { *os << "(" << t.value << ", " << t.root_level << ")"; }

const std::vector<std::string> kNone;
const std::vector<std::string> kA = {"a"};
const std::vector<std::string> kR = {"r"};

// The tokenizer's texts that name no tag.
const std::string kPiNotClosed =
    "syntax error: processing instruction or xml declaration not closed: `?>` not found before end of input";
// Also the text for `<!-x-->` and `<!-->`: `<!-` already counts as the start of a comment, and the
// closing `-->` cannot share dashes with the opening.
const std::string kCommentNotClosed = "syntax error: comment not closed: `-->` not found before end of input";
// `<!DOCTYP>` gets this text as well, and so does `<!doctype <x>`, where the one `>` pairs with
// the inner `<`.
const std::string kDoctypeNotClosed = "syntax error: DOCTYPE not closed: `>` not found before end of input";
const std::string kCDataNotClosed = "syntax error: CDATA not closed: `]]>` not found before end of input";
const std::string kTagNotClosed = "syntax error: tag not closed: `>` not found before end of input";
const std::string kUnknownMarkup = "syntax error: unknown or missed symbol in markup";
const std::string kDoctypeWithoutName =
    "ill-formed document: `<!DOCTYPE>` declaration does not contain a name of a document type";

// Runs a case: the output (or the error message) and the tracked elements.
std::pair<std::string, std::vector<Tracked>> run(const TransformCase& c) {
  // Filled by position: `root` and `all` have the same type in the row, so swapping them would
  // still compile.
  TransformOptions options{c.root, c.all, c.check_end_names, c.tracking};
  auto result = transform_html(c.html, options);
  // The message takes the place of the output, so one comparison with `expected` covers both
  // outcomes.
  if (!result) return {result.error().message(), {}};
  std::vector<Tracked> tracked;
  for (const TrackedElement& t : result->tracked) tracked.push_back({std::string(t.value), t.root_level});
  return {result->html, tracked};
}

class TransformTable : public testing::TestWithParam<TransformCase> {};

TEST_P(TransformTable, OutputAndTracking) {
  const TransformCase& c = GetParam();
  auto [out, tracked] = run(c);
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(tracked, c.tracked);
}

// Unlike mark_html, the names go after any trailing whitespace, directly before the closing `>` or
// `/>`, so `<br />` becomes `<br  a=""/>` with two spaces. A void tag is written self-closed and
// its own end tag is dropped: `<br></br>` gives a single `<br a=""/>`. In `<div a= b />x<p>` the
// space ends the value `b`, so the slash does close the `div`, the depth stays at zero and the `p`
// gets `r` too.
INSTANTIATE_TEST_SUITE_P(
    AddedNames, TransformTable,
    testing::Values(
        TransformCase{R"(<div data-id="123"><p>Hello</p></div>)", {"data-root-id"}, {"data-v-123"},
                      R"(<div data-id="123" data-root-id="" data-v-123=""><p data-v-123="">Hello</p></div>)", false,
                      "data-id", {{"123", true}}},
        TransformCase{"<br>", kNone, kA, R"(<br a=""/>)"},
        TransformCase{"<br />", kNone, kA, R"(<br  a=""/>)"},
        TransformCase{R"(<div class="x" >)", kNone, kA, R"(<div class="x"  a="">)"},
        TransformCase{R"(<img src="x"></img>)", kNone, kA, R"(<img src="x" a=""/>)"},
        TransformCase{"<p>a</p><p>b</p>", kR, kA, R"(<p r="" a="">a</p><p r="" a="">b</p>)"},
        TransformCase{"<br><hr/><p><i></i></p>", kR, kNone, R"(<br r=""/><hr r=""/><p r=""><i></i></p>)"},
        TransformCase{"<br></br>", kNone, kA, R"(<br a=""/>)"},
        TransformCase{"<BR><Img>", kNone, kNone, "<BR/><Img/>"},
        TransformCase{"<div a=\"1\">", {"a", "a"}, kA, R"(<div a="1" a="" a="" a="">)"},
        // `</p>` closes the open `br` for the tokenizer but lowers the depth
        // below zero here, so the `div` is not root-level.
        TransformCase{"<br></p><div></div>", kR, kNone, R"(<br r=""/></p><div></div>)"},
        TransformCase{R"(<div title="a>b" x='"'>)", kNone, kA, R"(<div title="a>b" x='"' a="">)"},
        // A `/` that ends an unquoted value belongs to it: no empty element.
        TransformCase{"<a href=/x/>", kNone, kA, R"(<a href=/x/ a="">)"},
        TransformCase{"<div a=b/>x", kNone, kA, R"(<div a=b/ a="">x)"},
        TransformCase{"<div a=/>x</div>", kR, kNone, R"(<div a=/ r="">x</div>)"},
        TransformCase{"<div a= b />x<p>", kR, kNone, R"(<div a= b  r=""/>x<p r="">)"},
        TransformCase{"<div a='b'/><p a/><i/>", kR, kNone, R"(<div a='b' r=""/><p a r=""/><i r=""/>)"},
        // A void tag whose last value is unquoted closes with " />", or its
        // `/` would join the value; an added name is quoted.
        TransformCase{"<div><img src=a.png><br class=k></div><img alt=x>", kR, kNone,
                      R"(<div r=""><img src=a.png /><br class=k /></div><img alt=x r=""/>)"},
        TransformCase{"<input value=a disabled><img alt='x'><img alt=x/><IMG ALT=X >", kNone, kNone,
                      "<input value=a disabled/><img alt='x'/><img alt=x/ /><IMG ALT=X />"},
        TransformCase{"<div>", kR, kNone, R"(<div r="">)"}));

// These are the places where the output differs from the input even with no names to add:
// whitespace in end tags is dropped, the DOCTYPE keyword becomes upper case with one space after
// it, and a byte order mark at the very start is removed while a later one stays. Character
// references, comments, CDATA and processing instructions keep their bytes, and so does
// whitespace-only input.
INSTANTIATE_TEST_SUITE_P(
    WrittenForms, TransformTable,
    testing::Values(
        TransformCase{"<div></div >", kNone, kNone, "<div></div>"},
        TransformCase{"<div></div\t\n>", kNone, kNone, "<div></div>"},
        TransformCase{"<!doctype   html><p>", kNone, kNone, "<!DOCTYPE html><p>"},
        TransformCase{"<!DocType\nhtml PUBLIC \"x\">", kNone, kNone, "<!DOCTYPE html PUBLIC \"x\">"},
        TransformCase{R"(<!DOCTYPE html [<!ENTITY x "<y>">]>)", kNone, kNone, R"(<!DOCTYPE html [<!ENTITY x "<y>">]>)"},
        TransformCase{"a &amp; b & c &#x41; &unknown", kNone, kA, "a &amp; b & c &#x41; &unknown"},
        TransformCase{"<!-- <div> -- x --><![CDATA[<b>]]><?xml version=\"1.0\"?><?php echo 1 ?>", kNone, kA,
                      "<!-- <div> -- x --><![CDATA[<b>]]><?xml version=\"1.0\"?><?php echo 1 ?>"},
        TransformCase{"\xEF\xBB\xBF<p>\xEF\xBB\xBF</p>", kNone, kNone, "<p>\xEF\xBB\xBF</p>"},
        TransformCase{"", kNone, kA, ""},
        TransformCase{"  \n", kNone, kA, "  \n"},
        // Raw-text bodies are copied untouched, their tags get the names.
        TransformCase{"<script>if (a<b) {}</script><p>", kNone, kA, R"(<script a="">if (a<b) {}</script><p a="">)"},
        TransformCase{"<style>a<b{}<!x</STYLE ><p>", kNone, kA, R"(<style a="">a<b{}<!x</STYLE><p a="">)"},
        TransformCase{"<textarea><b></textarea><title><i></title>", kR, kNone,
                      R"(<textarea r=""><b></textarea><title r=""><i></title>)"},
        TransformCase{"<script>x</scriptx>y</script>", kNone, kA, R"(<script a="">x</scriptx>y</script>)"},
        TransformCase{"<style>a<b", kNone, kA, R"(<style a="">a<b)"},
        TransformCase{"<script></script><p>", kR, kNone, R"(<script r=""></script><p r="">)"},
        TransformCase{"<script/><p>", kNone, kA, R"(<script a=""/><p a="">)"}));

// An element is tracked when the first attribute of exactly that name, letter case included, has a
// quoted value. In `data-id data-id='2'` the first has no value, so the second is not consulted
// and nothing is tracked. The tag's own attributes come before the added ones, which is why `<p
// r=1>` with root `r` tracks nothing. Values stay undecoded, and two elements with the same value
// give two entries.
INSTANTIATE_TEST_SUITE_P(
    Tracking, TransformTable,
    testing::Values(
        TransformCase{R"(<div data-id="1">)", kNone, kA, R"(<div data-id="1" a="">)"},
        TransformCase{R"(<div data-id="1">)", kNone, kA, R"(<div data-id="1" a="">)", false, "data-x"},
        TransformCase{"<div data-id=1>", kNone, kA, R"(<div data-id=1 a="">)", false, "data-id"},
        TransformCase{"<div data-id data-id='2'>", kNone, kNone, "<div data-id data-id='2'>", false, "data-id"},
        TransformCase{R"(<div DATA-ID="1">)", kNone, kNone, R"(<div DATA-ID="1">)", false, "data-id"},
        TransformCase{R"(<div data-id="a&amp;b"/>)", kNone, kNone, R"(<div data-id="a&amp;b"/>)", false, "data-id",
                      {{"a&amp;b", true}}},
        TransformCase{R"(<p x y=1 data-id = 'v' data-id="w">)", kNone, kNone,
                      R"(<p x y=1 data-id = 'v' data-id="w">)", false, "data-id", {{"v", true}}},
        TransformCase{R"(<div data-id="x"><p data-id="x"></p></div>)", kR, kA,
                      R"(<div data-id="x" r="" a=""><p data-id="x" a=""></p></div>)", false, "data-id",
                      {{"x", true}, {"x", false}}},
        TransformCase{R"(<div><p data-id="x"></p></div>)", kNone, kNone, R"(<div><p data-id="x"></p></div>)", false,
                      "data-id", {{"x", false}}},
        // The added names are searched too.
        TransformCase{"<p><i></i></p>", kR, kNone, R"(<p r=""><i></i></p>)", false, "r", {{"", true}}},
        TransformCase{"<p r=1>", kR, kNone, R"(<p r=1 r="">)", false, "r"}));

// With the name check on, `<div><br></div>` fails although `br` is void: the tokenizer holds the
// unclosed `br` open and expects `</br>` first, while `<br/>` opens nothing. A tag, comment or
// declaration cut off by the end of input is an error here, where mark_html copies it through. An
// element that is merely left open is not, as the `<p>` rows of the other tables show.
INSTANTIATE_TEST_SUITE_P(
    Errors, TransformTable,
    testing::Values(
        TransformCase{"</div>", kNone, kNone, "ill-formed document: close tag `</div>` does not match any open tag"},
        TransformCase{"<p></p></br>", kNone, kNone,
                      "ill-formed document: close tag `</br>` does not match any open tag"},
        TransformCase{"<div></span>", kNone, kNone,
                      "ill-formed document: expected `</div>`, but `</span>` was found", true},
        TransformCase{"<div></span>", kNone, kNone, "<div></span>"},
        TransformCase{"<div><br></div>", kNone, kNone,
                      "ill-formed document: expected `</br>`, but `</div>` was found", true},
        TransformCase{"<div><br/></div >", kNone, kNone, "<div><br/></div>", true},
        // End-tag names compare ASCII case-insensitively, as HTML reads them.
        TransformCase{"<DIV><p>a</P></div>", kNone, kNone, "<DIV><p>a</P></div>", true},
        TransformCase{"<SCRIPT>x</script>", kNone, kNone, "<SCRIPT>x</script>", true},
        TransformCase{"<div><p></DIV>", kNone, kNone, "ill-formed document: expected `</p>`, but `</DIV>` was found",
                      true},
        TransformCase{"<div class=\"a", kNone, kNone, kTagNotClosed},
        TransformCase{"<div", kNone, kNone, kTagNotClosed},
        // A `<` that opens nothing is text.
        TransformCase{"a < b", kNone, kNone, "a < b"},
        TransformCase{"a<", kNone, kNone, "a<"},
        TransformCase{"< div>x<1><=<\xC3\xA9><p>", kR, kA, "< div>x<1><=<\xC3\xA9><p r=\"\" a=\"\">"},
        TransformCase{"<p></p", kNone, kNone, kTagNotClosed},
        TransformCase{"<?xml", kNone, kNone, kPiNotClosed},
        TransformCase{"<!-- x", kNone, kNone, kCommentNotClosed},
        TransformCase{"<!-x-->", kNone, kNone, kCommentNotClosed},
        TransformCase{"<!-->", kNone, kNone, kCommentNotClosed},
        TransformCase{"<!DOCTYP>", kNone, kNone, kDoctypeNotClosed},
        TransformCase{"<!DOCTYPE html", kNone, kNone, kDoctypeNotClosed},
        TransformCase{"<!doctype <x>", kNone, kNone, kDoctypeNotClosed},
        TransformCase{"<![cdata[x]]>", kNone, kNone, kCDataNotClosed},
        TransformCase{"<![CDATA[x]>", kNone, kNone, kCDataNotClosed},
        TransformCase{"<!x>", kNone, kNone, kUnknownMarkup},
        TransformCase{"<!", kNone, kNone, kUnknownMarkup},
        TransformCase{"<!DOCTYPE>", kNone, kNone, kDoctypeWithoutName},
        TransformCase{"<!DOCTYPE \n>", kNone, kNone, kDoctypeWithoutName}));

// For inputs built from pieces that have no other written form, a result
// is the input plus the added names, and a failure is one of the tokenizer's
// texts; no input is read out of bounds (see the sanitizer build).
TEST(TransformHtml, AddsOnlyNamesOrFailsWithATokenizerText) {
  // Each piece is already in the form the transform writes. A bare `<br>`, an end tag with a space
  // or a lower-case doctype would come back changed, and the comparison with the input would fail.
  const std::vector<std::string> pieces = {
      "<div>", "</div>", "<p class=\"x\">", "</p>", "<br/>", "<x/>", "<!--c-->", "<![CDATA[<i>]]>", "<?pi?>",
      "&amp;", "<script>a<b</script>", "<style>", "</style>", "<!DOCTYPE html>", "<", ">", "\"", "'", "<!",
      "text", " ", "é", "<p data-id='k'>"};
  // The messages that can be compared whole. The two end-tag errors quote names from the input, so
  // the loop matches them by prefix instead.
  const std::set<std::string> fixed_texts = {kPiNotClosed,  kCommentNotClosed, kDoctypeNotClosed,  kCDataNotClosed,
                                            kTagNotClosed, kUnknownMarkup,    kDoctypeWithoutName};
  const std::vector<std::string> root = {"zq1"};
  const std::vector<std::string> all = {"zq2"};
  // The standard fixes this engine's sequence, so the fixed seed and plain `%` give the same
  // inputs from run to run.
  std::mt19937 rng(18);
  int passed = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string html;
    int count = static_cast<int>(rng() % 16);
    for (int i = 0; i < count; ++i) html += pieces[rng() % pieces.size()];
    // Odd rounds check end-tag names and even ones do not, so both modes meet random input.
    // Tracking is on as well and finds its attribute in the `data-id='k'` piece.
    TransformOptions options{root, all, (round & 1) != 0, "data-id"};
    auto result = transform_html(html, options);
    if (!result) {
      std::string message = result.error().message();
      ASSERT_TRUE(fixed_texts.contains(message) || message.starts_with("ill-formed document: close tag `</") ||
                  message.starts_with("ill-formed document: expected `</"))
          << message;
      continue;
    }
    std::string restored = result->html;
    // The two texts are removed separately because they do not always occur together: a root-level
    // tag gets ` zq1="" zq2=""`, a nested one just ` zq2=""`. No piece contains either text, so
    // what is erased was added.
    for (std::string_view added : {" zq1=\"\"", " zq2=\"\""}) {
      // Searches from the start again after each erase; the string shrinks by 7 characters each
      // time, so the loop ends.
      for (size_t at; (at = restored.find(added)) != std::string::npos;) restored.erase(at, added.size());
    }
    ASSERT_EQ(restored, html);
    ++passed;
  }
  // More than a tenth of the 4000 rounds must succeed, since a failed round skips the comparison
  // with the input.
  EXPECT_GT(passed, 400);
}

}  // namespace
}  // namespace tolvo::html
