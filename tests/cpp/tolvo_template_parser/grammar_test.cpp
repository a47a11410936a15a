// The template grammar on whole templates: tags, attributes, comments, text,
// raw elements, text containers, and where failed runs report their errors.
#include "tolvo_template_parser/grammar/template_grammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar_matches.h"

namespace {

using tolvo::template_parser::grammar_error_message;
using tolvo::template_parser::run_template_grammar;
using tolvo::template_parser::TemplateMatchTree;
using tolvo::template_parser::TemplateRule;
using tolvo::template_parser::testing::outline;
using tolvo::template_parser::testing::texts_of;
using R = TemplateRule;
using Texts = std::vector<std::string>;

// Runs the template grammar on short texts and checks which rules matched which pieces, how the
// matches nest, and where a failed run reports its error. Most tests are tables: `expect_matches`
// parses a text and compares the matches of one rule, and `expect_failures` only asks that the run
// fails. Where nesting matters, `outline` writes the whole match tree as a string. `parse` is the
// common way in for texts that should succeed; it records a failure itself, so its callers do not
// check for one.
TemplateMatchTree parse(const std::string& text) {
  auto result = run_template_grammar(R::template_, text);
  if (!result) {
    // `ASSERT_` macros return without a value and cannot be used in a function that returns a
    // tree, so the failure is recorded here and the function goes on.
    ADD_FAILURE() << "'" << text << "' failed at " << result.error().position << ": "
                  << grammar_error_message(result.error());
    return TemplateMatchTree(text, {});
  }
  return std::move(*result);
}

// An empty `texts` is a check too: it says that the rule matched nowhere in the text.
struct MatchCase {
  std::string text;
  R rule;
  Texts texts;  // of every match of `rule`
};

void expect_matches(const std::vector<MatchCase>& cases) {
  for (const auto& c : cases) {
    TemplateMatchTree tree = parse(c.text);
    // The lists must agree in number and order, so an additional match fails as well. `rule_name`
    // needs no using-declaration, as it is found through the namespace of its argument.
    EXPECT_EQ(texts_of(tree, c.rule), c.texts) << "'" << c.text << "', rule " << rule_name(c.rule);
  }
}

void expect_failures(const std::vector<std::string>& texts) {
  for (const auto& text : texts) EXPECT_FALSE(run_template_grammar(R::template_, text).has_value()) << "'" << text << "'";
}

TEST(TemplateGrammarTags, TagNames) {
  // A tag name takes in `=` and `<`, as `a=b` and `div<span` show. Case is kept, end tags may
  // carry attributes, and `<scripts>` is an ordinary tag although it begins like `<script>`.
  expect_matches({
      {"<div>", R::html_start_tag, {"<div>"}},
      {"<DIV>", R::html_tag_name, {"DIV"}},
      {"<c-MyComp>", R::html_tag_name, {"c-MyComp"}},
      {"<a=b>", R::html_tag_name, {"a=b"}},
      {"<div<span>", R::html_tag_name, {"div<span"}},
      {"<d\xC3\xA9>", R::html_tag_name, {"d\xC3\xA9"}},
      {"</div>", R::html_end_tag, {"</div>"}},
      {"</div class='x'>", R::html_attribute, {"class='x'"}},
      {"<scripts>", R::html_start_tag, {"<scripts>"}},
  });
}

TEST(TemplateGrammarTags, LessThanNotFollowedByALetterIsText) {
  // A `<` before a blank, a digit, a non-ASCII letter or the end of the text is plain text, and so
  // are `}}` and `#}` that close nothing.
  expect_matches({
      {"< div>", R::text, {"< div>"}},
      {"< div>", R::html_tag, {}},
      {"<\xC3\xA9>", R::text, {"<\xC3\xA9>"}},
      {"a < b", R::text, {"a < b"}},
      {"1<2", R::text, {"1<2"}},
      {"x <", R::text, {"x <"}},
      {"a }} b", R::text, {"a }} b"}},
      {"a #} b", R::text, {"a #} b"}},
      {"a <b>", R::text, {"a "}},
      {"a <!x>", R::text, {"a "}},
      {"x{{y}}z", R::text, {"x", "z"}},
      {"x{#c#}z", R::text, {"x", "z"}},
  });
  // Once `<` is followed by a letter, `/` or `!`, text can no longer take it, so a tag that is
  // malformed or cut short fails the whole run.
  expect_failures({"</ div>", "a <b", "a <!x"});
}

TEST(TemplateGrammarTags, SelfClosingAgainstStartTags) {
  // An unquoted value takes the slash, so `value=a/>` ends a start tag with the value `a/`. A
  // quoted value stops at its quote and leaves the slash to close the tag.
  expect_matches({
      {"<br/>", R::html_self_closing_tag, {"<br/>"}},
      {"<br />", R::html_self_closing_tag, {"<br />"}},
      {"<input value=a/>", R::html_start_tag, {"<input value=a/>"}},
      {"<input value=a/>", R::unquoted_value, {"a/"}},
      {"<input value='a'/>", R::html_self_closing_tag, {"<input value='a'/>"}},
  });
  // The slash and `>` must touch; a blank between them is refused.
  expect_failures({"<br/ >", "<div / >"});
}

TEST(TemplateGrammarTags, AttributeLists) {
  // The value match includes the `=` and the blanks around it. The meta prefix `#c-` is
  // case-sensitive and may stand without a key. Braces in a tag open no expression: `{{ attrs }}`
  // gives three attribute names, split at the blanks.
  expect_matches({
      {"<div class='a' id='b'>", R::html_attribute, {"class='a'", "id='b'"}},
      {"<div a = 'x'>", R::html_attribute_value, {" = 'x'"}},
      {"<div a='x>y'>", R::single_quoted_value, {"'x>y'"}},
      {"<div a=\"it's\" b='say \"hi\"'>", R::html_attribute, {"a=\"it's\"", "b='say \"hi\"'"}},
      {"<div a=''>", R::single_quoted_value, {"''"}},
      {"<div a='\nb'>", R::single_quoted_value, {"'\nb'"}},
      {"<div a b=c>", R::html_attribute, {"a", "b=c"}},
      {"<div #c-key='x'>", R::html_meta_attribute_name, {"#c-key"}},
      {"<div #c->", R::html_meta_attribute_name, {"#c-"}},
      {"<div #key #ckey #C-key>", R::html_attribute_name, {"#key", "#ckey", "#C-key"}},
      {"<div #key #ckey #C-key>", R::html_meta_attribute_name, {}},
      {"<a href={{url}}>", R::unquoted_value, {"{{url}}"}},
      {"<div {{ attrs }}>", R::html_attribute_name, {"{{", "attrs", "}}"}},
      {"<a href=/x/y>", R::unquoted_value, {"/x/y"}},
  });
  // Attributes need whitespace between them, and a comment does not replace it: `<div{# note
  // #}class='a'>` fails, while a blank after the comment makes it valid. A comment may not stand
  // between a name and its `=` either.
  expect_failures({"<div class='a'id='b'>", "<div a=>", "<div a {# c #}= 'x'>", "<div a='x>", "<div{# note #}class='a'>"});
}

TEST(TemplateGrammarTags, TemplateCommentsBetweenTagParts) {
  // Before an attribute, the blanks and the comment form a single `spacing_with_whitespace`.
  // Before `>` no whitespace is required, and the blank and the comment are two separate `spacing`
  // matches.
  EXPECT_EQ(outline(parse("<div {# note #} class='a'>")),
            "template(template_element(html_tag(html_start_tag(html_tag_name spacing_with_whitespace(template_comment) "
            "html_attribute(html_attribute_name html_attribute_value(single_quoted_value))))) EOI)");
  EXPECT_EQ(outline(parse("<div {# note #}>")),
            "template(template_element(html_tag(html_start_tag(html_tag_name spacing spacing(template_comment)))) EOI)");
  EXPECT_EQ(outline(parse("<div{# note #}>")),
            "template(template_element(html_tag(html_start_tag(html_tag_name spacing(template_comment)))) EOI)");
  EXPECT_EQ(texts_of(parse("<div\n{#a#}{#b#}\tx>"), R::spacing_with_whitespace), (Texts{"\n{#a#}{#b#}\t"}));
}

TEST(TemplateGrammarText, ExpressionsAndComments) {
  // Blanks after `{{` are left out of `python_expr` and those before `}}` are kept, so `{{ x }}`
  // gives `x ` and `{{ }}` gives an empty match. Comments do not nest and end at the first `#}`.
  expect_matches({
      {"{{ x }}", R::python_expr, {"x "}},
      {"{{}}", R::python_expr, {""}},
      {"{{ }}", R::python_expr, {""}},
      {"{{ {'a': 1} }}", R::template_expression, {"{{ {'a': 1} }}"}},
      {"{# a #} b #}", R::template_comment, {"{# a #}"}},
      {"{# a #} b #}", R::text, {" b #}"}},
      {"{# a {# b #}", R::template_comment, {"{# a {# b #}"}},
      {"{##}", R::template_comment, {"{##}"}},
      {"{#} x #}", R::template_comment, {"{#} x #}"}},
      {"{# <b>{{ x\n #}", R::template_comment, {"{# <b>{{ x\n #}"}},
  });
  // One `#` cannot both open and close a comment, so `{#}` is unclosed. A `}` without a partner
  // ends the expression before `}}` is reached.
  expect_failures({"{{ a }", "{{ a", "{#}", "{{ a } }}"});
}

TEST(TemplateGrammarDocument, EmptyTemplateIsOneTemplateMatchWithEoi) {
  TemplateMatchTree tree = parse("");
  // The end of input is a match of its own, so even an empty template has an inner match.
  EXPECT_EQ(outline(tree), "template(EOI)");
  EXPECT_EQ(tree.records()[0].end, 0u);
}

TEST(TemplateGrammarDocument, CommentsDeclarationsProcessingInstructions) {
  // `<!-->` and `<!--->` are too short to be comments and are read as directives. So is an
  // unclosed comment, up to the next `>`; without one, as in the failing case below, nothing is
  // left to match.
  expect_matches({
      {"<!---->", R::html_comment_content, {""}},
      {"<!-- a --> b -->", R::html_comment_content, {" a "}},
      {"<!-- a --> b -->", R::text, {" b -->"}},
      {"<!-->", R::html_directive, {"<!-->"}},
      {"<!--->", R::html_directive, {"<!--->"}},
      {"<!-- never closed <b>", R::html_directive, {"<!-- never closed <b>"}},
      {"<!DOCTYPE html>", R::html_directive, {"<!DOCTYPE html>"}},
      {"<?php echo 1 ?>", R::html_processing_instruction, {"<?php echo 1 ?>"}},
      {"<?xml version='1.0'?>", R::html_processing_instruction, {"<?xml version='1.0'?>"}},
  });
  expect_failures({"<!-- never closed"});
}

TEST(TemplateGrammarDocument, RawElements) {
  // The body is kept as it stands, so `{{ x }}` in it is no expression. Only lowercase `c-raw` is
  // raw. The first end tag closes the body, even with blanks or attributes, and a later one is an
  // ordinary end tag. Without an end tag, `<c-raw>` falls back to a plain start tag.
  expect_matches({
      {"<c-raw>{{ x }}<b></c-raw>", R::html_raw_content, {"{{ x }}<b>"}},
      {"<c-raw>{{ x }}<b></c-raw>", R::python_expr, {}},
      {"<c-raw></c-raw>", R::html_raw_content, {""}},
      {"<C-RAW>x</C-RAW>", R::html_raw, {}},
      {"<C-RAW>x</C-RAW>", R::html_tag_name, {"C-RAW", "C-RAW"}},
      {"<c-raw>a</c-raw >b</c-raw>", R::html_raw_end_tag, {"</c-raw >"}},
      {"<c-raw>a</c-raw >b</c-raw>", R::html_end_tag, {"</c-raw>"}},
      {"<c-raw>a</c-raw x='1'>", R::html_raw_content, {"a"}},
      {"<c-raw>a", R::html_start_tag, {"<c-raw>"}},
      {"<c-raw a='1'>x</c-raw>", R::html_raw_start_tag, {"<c-raw a='1'>"}},
  });
  EXPECT_EQ(outline(parse("<c-raw>a</c-raw>")),
            "template(template_element(html_raw(html_raw_start_tag(html_raw_tag_name) html_raw_content "
            "html_raw_end_tag(html_raw_tag_name))) EOI)");
}

TEST(TemplateGrammarDocument, TextContainers) {
  // Container names match in either case, unlike `c-raw`. Expressions and comments in the body are
  // read and split the text around them, and a `</script>` within an expression's string does not
  // close the container. End tags of other containers are text, and an empty body has a content
  // match but no text match.
  expect_matches({
      {"<SCRIPT>x</Script>", R::html_script, {"<SCRIPT>x</Script>"}},
      {"<script></script>", R::html_script_content, {""}},
      {"<script></script>", R::html_script_text, {}},
      {"<script>if (a < b) {}</script>", R::html_script_text, {"if (a < b) {}"}},
      {"<script>var t = '{{ name }}';</script>", R::html_script_text, {"var t = '", "';"}},
      {"<script>var t = '{{ name }}';</script>", R::python_expr, {"name "}},
      {"<style>a</script></style>", R::html_style_text, {"a</script>"}},
      {"<textarea>{# note #}</textarea>", R::template_comment, {"{# note #}"}},
      {"<textarea>{# note #}</textarea>", R::html_textarea_text, {}},
      {"<title>x</TITLE></title>", R::html_title_text, {"x"}},
      {"<script type='module'>x</script>", R::spacing_with_whitespace, {" "}},
      {"<script type='module'>x</script>", R::html_attribute, {"type='module'"}},
      {"<script >x</script>", R::spacing, {" "}},
      {"<script>{{ '</script>' }}</script>", R::html_script_content, {"{{ '</script>' }}"}},
  });
  // `t` and the blank after it are two `python_other_char` matches, one per character.
  EXPECT_EQ(outline(parse("<title>{{ t }} s</title>")),
            "template(template_element(html_text_container(html_title(html_title_start_tag(html_title_tag_name) "
            "html_title_content(template_expression(python_expr(python_other_char python_other_char)) "
            "html_title_text) html_title_end_tag(html_title_tag_name)))) EOI)");
  // An expression that never closes ends the content; the container is then
  // read as an ordinary tag, and the same "{{" fails at template level.
  expect_failures({"<title>{{ a }</title>"});
  // Here the same fallback succeeds: with `<script>` read as a plain tag, the HTML comment that
  // follows is taken whole, unclosed braces included.
  expect_matches({{"<script><!-- {{ a } --></script>", R::html_comment, {"<!-- {{ a } -->"}}});
}

struct FailureCase {
  std::string text;
  uint32_t position;
  std::string message;
};

// The reported position is the farthest one at which a rule was tried in vain, which need not be
// where the faulty construct begins. In `<div a=>` it is 7, the `>` where a value was due, and in
// `{{ x` it is 4, the end of the text. An unclosed `{#` gets no farther than 0, so only `template`
// is named.
TEST(TemplateGrammarErrors, FarthestPositionAndExpectedRules) {
  const std::string python_rules =
      "expected python_comment, python_str_triple_double, python_str_triple_single, python_str_double, "
      "python_str_single, or python_other_char";
  for (const auto& c : std::vector<FailureCase>{
           {"<!-- x", 1,
            "expected html_raw_tag_name, html_script_tag_name, html_style_tag_name, html_textarea_tag_name, "
            "html_title_tag_name, or html_tag_name"},
           {"{#", 0, "expected template"},
           {"{{ x", 4, python_rules},
           {"{{ a", 4, python_rules},
           // python_expr stops at the lone "}", where its alternatives were tried last.
           {"a\n{{ b }", 7, python_rules},
           {"<div a=>", 7, "expected double_quoted_value, single_quoted_value, or unquoted_value"},
       }) {
    auto result = run_template_grammar(R::template_, c.text);
    // The lines below read `error()`, which needs a failed result, so the test stops here if the
    // text was accepted.
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().position, c.position) << c.text;
    EXPECT_EQ(grammar_error_message(result.error()), c.message) << c.text;
    EXPECT_TRUE(result.error().unexpected.empty()) << c.text;
  }
}

}  // namespace
