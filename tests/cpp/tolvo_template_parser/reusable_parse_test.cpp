// Parsing an edited text from the parse before it: the tree, or the failure,
// is that of a parse of the new text alone, and the elements and element
// bodies the edits left alone are taken over.
#include "tolvo_template_parser/parse_template_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvo_template_parser/ast_debug.h"

namespace {

using namespace tolvo::template_parser;

struct Edit {
  uint64_t start;
  uint64_t end;
  std::string text;
};

// `text` with `edits` (sorted, disjoint) applied, and the changes they make.
std::string apply(const std::string& text, const std::vector<Edit>& edits, std::vector<TextChange>& changes) {
  std::string out;
  uint64_t at = 0;
  changes.clear();
  for (const Edit& e : edits) {
    out.append(text, at, e.start - at).append(e.text);
    at = e.end;
    changes.push_back({e.start, e.end, e.text.size()});
  }
  return out.append(text, at);
}

// A body long enough to be kept for reuse, with positions on its first line
// and on later ones.
const std::string kBody = "<b>{{ first }}</b> text\n  <i title=\"t\">{{ second(x) }}</i>\n  {# note #}<!-- c -->\n";

// Parses `before`, then each edit set in turn from the parse before; every
// parse must equal the parse of its text alone. Gives the bytes the last
// parse took over, and in `copied` those whose grammar matches it copied.
uint64_t check_chain(const std::string& before, const std::vector<std::vector<Edit>>& steps,
                     uint64_t* copied = nullptr, uint64_t* tags = nullptr) {
  const SharedExpressionMemo memo = make_expression_memo();
  auto previous = parse_template_reusing(before, memo, nullptr, {});
  EXPECT_TRUE(previous.has_value()) << before;
  if (!previous) return 0;
  std::string text = before;
  std::vector<TextChange> changes;
  for (const auto& edits : steps) {
    text = apply(text, edits, changes);
    auto next = parse_template_reusing(text, memo, &*previous, changes);
    auto alone = parse_template_source(text, ExpressionLanguageCode::NotGiven);
    EXPECT_EQ(next.has_value(), alone.has_value()) << text;
    if (!next || !alone) {
      if (!next && !alone) {
        EXPECT_TRUE(next.error() == alone.error()) << next.error().rendered() << "\n" << alone.error().rendered();
      }
      return 0;
    }
    EXPECT_EQ(debug_string(next->tree), debug_string(*alone)) << text;
    EXPECT_TRUE(next->tree == *alone);
    previous = std::move(next);
  }
  if (copied != nullptr) *copied = previous->copied_bytes;
  if (tags != nullptr) *tags = previous->reused_tag_bytes;
  return previous->reused_bytes;
}

// A text, one edit set and the bytes the parse after it takes over.
struct ReuseCase {
  const char* what;
  std::string text;
  std::vector<Edit> edits;
  uint64_t reused;
};

void expect_reused(const std::vector<ReuseCase>& cases) {
  for (const ReuseCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(check_chain(c.text, {c.edits}), c.reused);
  }
}

TEST(ReusableParse, MovesTakenOverElementsToTheirNewPlace) {
  const std::string div = "<div class=\"a\">" + kBody + "</div>";
  const std::string section = "<section>" + kBody + "</section>";
  const std::string text = "<p>x</p> " + div + "\n" + section + "\n";
  const uint64_t x = text.find('x');
  const struct {
    const char* what;
    std::vector<Edit> edits;
  } cases[] = {
      {"longer text on the first line", {{x, x + 1, "xyz"}}},
      {"shorter text on the first line", {{x, x + 1, ""}}},
      {"a character of two bytes on the first line", {{x, x + 1, "\xC3\xA9"}}},
      {"new lines before", {{0, 0, "\n\n<hr>\n"}}},
      {"markup removed before", {{0, text.find("<div"), ""}}},
      {"a new line between the elements", {{text.find(" <div"), text.find("<div"), "\n  "}}},
      {"edits on both sides", {{x, x + 1, "\n"}, {text.size(), text.size(), "\n<hr>"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(check_chain(text, {c.edits}), div.size() + section.size());
  }
}

TEST(ReusableParse, BuildsAnewWhatAnEditTouches) {
  const std::string main = "<main>" + kBody + "</main>";
  const std::string p = "<p>" + kBody + "</p>";
  const std::string text = "<div>\n" + main + "\n" + p + "\n</div>\n";
  const uint64_t main_body = text.find("<main>") + 6;
  const uint64_t p_body = text.find("<p>") + 3;
  const struct {
    const char* what;
    std::vector<Edit> edits;
    uint64_t reused;
  } cases[] = {
      // The outer element holds the edit; the inner ones are taken over
      // whole, or their bodies when only a tag changed.
      {"an edit between the inner elements", {{p_body - 4, p_body - 4, " "}}, main.size() + p.size()},
      {"an edit inside one body", {{main_body + 5, main_body + 5, " "}}, p.size()},
      {"an insertion where a body starts", {{main_body, main_body, "\n"}}, p.size()},
      {"an insertion where a body ends", {{p_body + kBody.size(), p_body + kBody.size(), "\n"}}, main.size()},
      {"a replaced start tag", {{main_body - 6, main_body, "<main id=\"m\">"}}, kBody.size() + p.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(check_chain(text, {c.edits}), c.reused);
  }
}

TEST(ReusableParse, TakesOverElementsWithTheirPartInTheTreeWideChecks) {
  // A body whose fills look past a control-flow element for their component
  // is built again (the fill inside is taken over whole); elements whose
  // nodes introduce names are taken over with those nodes, which the
  // shadowing check then sees where they are now. The result is always that
  // of the text alone, failures included.
  const std::string loop = "<c-for each=\"x in xs\">" + kBody + "</c-for>";
  const std::string nested = "<p c-body=\"<c-for each='y in ys'></c-for>\">" + kBody + "</p>";
  const std::string fill = "<c-fill name=\"x\">" + kBody + "</c-fill>";
  const std::string condition = "<c-if cond=\"a\">" + kBody + "</c-if>";
  expect_reused({
      {"a control-flow body holding a fill", "<c-card><c-if cond=\"a\">" + fill + "</c-if></c-card>",
       {{8, 8, "\n"}}, fill.size()},
      {"a control-flow element", "<div>" + condition + "</div>", {{5, 5, "\n"}}, condition.size()},
      {"a loop", "{{ z }}<main>" + loop + "</main>", {{0, 7, "{{ z }}\n"}}, loop.size() + 13},
      {"a loop whose name is now read outside", "{{ z }}<main>" + loop + "</main>", {{0, 7, "{{ x }}\n"}}, 0},
      {"a template-valued attribute", "{{ z }}<main>" + nested + "</main>", {{0, 7, "{{ z }}\n"}},
       nested.size() + 13},
      {"a template-valued attribute whose name is now read outside", "{{ z }}<main>" + nested + "</main>",
       {{0, 7, "{{ y }}\n"}}, 0},
      {"a loop in an element built again", "<main>{{ z }}" + loop + "</main>", {{6, 13, "{{ z }}\n"}},
       loop.size()},
      {"a loop in an element built again whose name is now read there", "<main>{{ z }}" + loop + "</main>",
       {{6, 13, "{{ x }}\n"}}, 0},
  });
}

TEST(ReusableParse, TheShadowingCheckReadsTakenOverBodiesAsTheyRead) {
  // The shadowing check keeps with the used-variable lists of a parse which
  // introduced names they read; the next parse that introduces the same
  // names reads only the lists it made anew, and one that introduces others
  // reads them all again. Either way the result is that of the text alone.
  const std::string loop = "<c-for each=\"v in vs\">{{ v }}</c-for>";
  const std::string main = "<main>{{ y }}" + kBody + "</main>";
  const std::string text = loop + main + "<p>a</p>\n";
  const uint64_t v = text.find("v in");
  const uint64_t a = text.find("a</p>");
  EXPECT_GE(check_chain(text, {{{a, a + 1, "b"}}, {{a, a + 1, "{{ z }}"}}}), main.size());
  const std::vector<std::vector<Edit>> steps[] = {
      {{{a, a + 1, "b"}}, {{a, a + 1, "{{ v }}"}}},  // the same names; a new read of one
      {{{v, v + 1, "y"}}},                         // the loop's name now read in the body taken over
      {{{a, a + 1, "b"}}, {{v, v + 1, "w"}}, {{v, v + 1, "y"}}},
  };
  for (const auto& chain : steps) EXPECT_EQ(check_chain(text, chain), 0u);
}

TEST(ReusableParse, TakesOverWholeElementsWithTheChecksThatLookAroundThem) {
  // An element taken over whole is checked again against its siblings and
  // the elements around it, which an edit may have changed while leaving
  // the element alone.
  const std::string elif = "<c-elif cond=\"b\">" + kBody + "</c-elif>";
  const std::string chain = "<div><c-if cond=\"a\"><b>x</b></c-if>" + elif + "</div>";
  const uint64_t x = chain.find('x');
  const uint64_t if_start = chain.find("<c-if");
  const uint64_t if_end = chain.find("</c-if>") + 7;
  const std::string fill = "<c-fill name=\"b\">" + kBody + "</c-fill>";
  const std::string fills = "<c-card><c-fill name=\"a\">a</c-fill>" + fill + "</c-card>";
  const uint64_t first_fill_end = fills.find("</c-fill>") + 9;
  const std::string slot = "<c-slot name=\"s\">" + kBody + "</c-slot>";
  const std::string slotted = "<p c-body=\"<c-slot name='q'></c-slot>\">" + kBody + "</p>";
  expect_reused({
      {"a chained element whose predecessor stays", chain, {{x, x + 1, "xy"}}, elif.size()},
      {"a chained element whose predecessor is gone", chain, {{if_start, if_end, "<p>y</p>"}}, 0},
      {"a fill whose sibling stays a fill", fills, {{8, 8, "\n"}}, fill.size()},
      {"a fill whose sibling is no fill now", fills, {{8, first_fill_end, "<div>a</div>"}}, 0},
      {"a fill whose component is no component now", "<c-card>" + fill + "</c-card>",
       {{0, 8, "<div>"}, {fill.size() + 8, fill.size() + 17, "</div>"}}, 0},
      {"a slot declared by its tag", "<div>" + slot + "</div>", {{5, 5, "\n"}}, slot.size()},
      // Slots declared in an attribute are not kept on the node: only the
      // body is taken over.
      {"a slot declared in an attribute", "<div>" + slotted + "</div>", {{5, 5, "\n"}}, kBody.size()},
  });
}

TEST(ReusableParse, TakesOverTheTagsOfElementsBuiltAgain) {
  // An element whose body an edit touches is built again around the tags of
  // the parse before, its start tag moved with the names its directives and
  // its template-valued attributes introduce; a tag an edit touches is read
  // anew, and so is the end tag of an element whose start tag is.
  const std::string tag = "<div class=\"a\"\n     c-body=\"<c-for each='y in ys'></c-for>\">";
  const std::string loop_tag = "<c-for each=\"v in vs\">";
  const std::string text = "<p>x</p>\n" + tag + kBody + "</div>\n" + loop_tag + "{{ v }}" + kBody + "</c-for>\n";
  const uint64_t x = text.find('x');
  const uint64_t div_body = text.find(kBody);
  const uint64_t loop_body = text.find(loop_tag) + loop_tag.size();
  // Elements too small to be kept whole are built again around their tags
  // as well: "<p></p>", and "<b></b>" and "<i title=\"t\"></i>" of a body
  // built again.
  const uint64_t p = 3 + 4;
  const uint64_t inner = 3 + 4 + 13 + 4;
  const uint64_t div = tag.size() + 6;
  const uint64_t loop = loop_tag.size() + 8;
  const struct {
    const char* what;
    std::vector<Edit> edits;
    uint64_t tags;
  } cases[] = {
      {"an edit inside one body", {{div_body + 5, div_body + 5, " "}}, p + div + inner},
      {"lines added before and edits inside both bodies",
       {{x, x + 1, "\n\nxy"}, {div_body + 5, div_body + 5, " "}, {loop_body, loop_body, "{{ v }}"}},
       p + div + inner + loop + inner},
      {"a name of the loop read anew", {{loop_body + 3, loop_body + 4, "w"}}, p + loop + inner},
      {"an edit inside the tag too", {{div_body - 3, div_body - 3, " "}, {div_body + 5, div_body + 5, " "}},
       p + inner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t tags = 0;
    check_chain(text, {c.edits}, nullptr, &tags);
    EXPECT_EQ(tags, c.tags);
  }

  // The name the tag's attribute introduces, taken over with it, now
  // shadows that of a loop around it: the parse fails as the text alone does.
  const std::string outer = "<c-for each=\"z in zs\">" + tag + kBody + "</div></c-for>\n";
  const uint64_t z = outer.find("z in");
  const uint64_t body = outer.find(kBody);
  check_chain(outer, {{{z, z + 1, "y"}, {body + 5, body + 5, " "}}});
  check_chain(outer, {{{body + 5, body + 5, " "}}, {{z, z + 1, "y"}, {body + 6, body + 6, " "}}});

  // A taken-over start tag skips only the checks of the tag alone: those
  // that look at its body and its siblings run again.
  const std::string chain = "<c-if cond=\"a\">a</c-if><c-else>" + kBody + "</c-else>\n";
  const uint64_t else_body = chain.find(kBody);
  check_chain(chain, {{{0, else_body - 8, ""}, {else_body + 5, else_body + 5, " "}}});
  check_chain("<c-card>" + tag + kBody + "</div></c-card>",
              {{{8 + tag.size() + 5, 8 + tag.size() + 5, "<c-fill name=\"f\">f</c-fill>"}}});
}

TEST(ReusableParse, CarriesInnerElementsOverSeveralParses) {
  // The second edit lands in the outer element taken over by the first
  // parse: its inner elements, carried over with it, are taken over again.
  const std::string main = "<main>" + kBody + "</main>";
  const std::string aside = "<aside>" + kBody + "</aside>";
  const std::string text = "<p>x</p>\n<div>\n" + main + "\n" + aside + "\n</div>\n";
  const uint64_t x = text.find('x');
  const uint64_t between = text.find("</main>") + 7;
  EXPECT_EQ(check_chain(text, {{{x, x + 1, "xx"}}, {{between + 1, between + 1, "\n"}}}), main.size() + aside.size());
}

TEST(ReusableParse, CopiesTheMatchesOfElementsReadWithinUnchangedBytes) {
  // The grammar reads anew only the elements that an edit touches or whose
  // reading looked at bytes an edit changed; it copies the matches of all
  // the others.
  const std::string tail = "<footer>" + std::string(40, 'f') + "</footer>\n";
  const std::string text = "<p>x</p>\n<div>" + kBody + "</div>" + tail;
  const uint64_t x = text.find('x');
  const uint64_t end_tag = text.find("</div>");
  uint64_t copied = 0;

  // The text "x" becomes "xyz": everything else is copied.
  check_chain(text, {{{x, x + 1, "xyz"}}}, &copied);
  EXPECT_EQ(copied, text.size() + 2 - 3);

  // "<b></b>" inserted into "</div>" after its "<": the body's last text
  // ("\n") looked at the "/" behind it, so it is read anew, as are the
  // three tags there now.
  check_chain(text, {{{end_tag + 1, end_tag + 1, "b></b><"}}}, &copied);
  EXPECT_EQ(copied, text.size() + 7 - std::string("\n<b></b></div>").size());

  // Before an insertion at the very end, no element is copied whose reading
  // came close to the end, where it might have decided on the end without
  // reading up to it.
  const std::string short_text = "<div>" + kBody + "</div>\n";
  check_chain(short_text, {{{short_text.size(), short_text.size(), "<p></p>"}}}, &copied);
  EXPECT_GT(copied, 0u);
  EXPECT_LE(copied, short_text.size() - 32);
}

TEST(ReusableParse, ReadsAnElementAgainWhenAnEditChangesWhatItsReadingFound) {
  // "<!-- a >" with no "-->" after it reads as a directive; once an edit
  // after the body adds one, it is a comment that runs past the body's end
  // tag. The directive's matches can then not be copied: the edited text fails
  // to parse, as it does alone.
  const std::string pad(64, 'p');
  const std::string text = "<p>x</p>\n<div><!-- a >" + pad + "</div>\n<p>tail " + pad + "</p>\n";
  const uint64_t at = text.find("tail");
  for (const std::string inserted : {"-->", "--></p><p>"}) {
    SCOPED_TRACE(inserted);
    check_chain(text, {{{0, 1, "<"}, {at, at, inserted}}});
    check_chain(text, {{{at, at, inserted}}});
  }
}

TEST(ReusableParse, AFailureIsThatOfTheTextAlone) {
  const std::string text = "<p>x</p>\n<div>" + kBody + "</div>\n";
  const uint64_t close = text.find("</div>");
  check_chain(text, {{{close, close + 6, ""}}});               // unclosed element
  check_chain(text, {{{0, 0, "</span>"}}});                    // stray end tag
  check_chain(text, {{{text.find('x'), text.find('x') + 1, "{{ ( }}"}}});  // a bad expression
}

}  // namespace
