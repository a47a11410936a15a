// Embedded `script` and `style` bodies: classification, provider form and
// the scans for multi-line tokens and position-sensitive openings.
#include <gtest/gtest.h>

#include <string>

#include "test_support/small_stack.h"
#include "tolvo_template_formatter/embedded_body.h"
#include "tolvo_template_parser/parse_template_source.h"

namespace {

namespace tf = tolvo::template_formatter;
namespace tp = tolvo::template_parser;
using Lang = tf::EmbeddedLanguage;
using Variant = tf::EmbeddedVariant;

// The start tag of the single element of `source`, as the parser gives it.
tp::HtmlStartTag start_tag_of(const std::string& source) {
  auto parsed = tp::parse_template_source(source, tp::ExpressionLanguageCode::Python);
  EXPECT_TRUE(parsed.has_value()) << source;
  if (!parsed.has_value() || parsed->elements.empty()) return {};
  const auto* node = parsed->elements.front().node();
  EXPECT_NE(node, nullptr) << source;
  return node == nullptr ? tp::HtmlStartTag{} : node->start_tag();
}

std::optional<tf::EmbeddedKind> classify(const std::string& source) {
  const tp::HtmlStartTag tag = start_tag_of(source);
  return tf::classify_embedded_body(tag.attrs, tag.name.content);
}

TEST(ClassifyEmbeddedBody, TagNameAndTypeAttributeDecide) {
  const tf::EmbeddedKind js{Variant::Script, Lang::JavaScript};
  const tf::EmbeddedKind script_other{Variant::Script, Lang::Other};
  const tf::EmbeddedKind css{Variant::Style, Lang::Css};
  const tf::EmbeddedKind style_other{Variant::Style, Lang::Other};
  const struct {
    const char* source;
    std::optional<tf::EmbeddedKind> expected;
  } cases[] = {
      {"<script></script>", js},
      {"<SCRIPT></SCRIPT>", js},
      {"<script type=\"module\"></script>", js},
      {"<script type=\" Text/JavaScript \"></script>", js},
      {"<script type=\"text/javascript1.5\"></script>", js},
      {"<script TYPE=application/x-ecmascript></script>", js},
      {"<script type=\"application/ld+json\"></script>", script_other},
      {"<script type=\"text/template\"></script>", script_other},
      {"<script type=\"text/javascript;charset=utf-8\"></script>", script_other},
      {"<script type=\"text/javascript1.6\"></script>", script_other},
      {"<style></style>", css},
      {"<Style type=\"TEXT/CSS\"></Style>", css},
      {"<style type=\"text/less\"></style>", style_other},
      {"<style type=\"module\"></style>", style_other},
      // A `type` without a value, empty or blank keeps the default.
      {"<script type></script>", js},
      {"<script type=\"\"></script>", js},
      {"<style type=\" \t\n\"></style>", css},
      // Only the exact name counts.
      {"<script data-type=\"text/template\"></script>", js},
      {"<div type=\"text/css\"></div>", std::nullopt},
      {"<scripts></scripts>", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(classify(c.source), c.expected) << c.source;
}

TEST(ClassifyEmbeddedBody, SecondTypeOrDynamicTypeIsOther) {
  const auto attr = [](const char* key, const char* value, tp::HtmlAttrKind kind) {
    tp::HtmlAttr a;
    a.key.content = key;
    a.inner_value = tp::Token{value, 0, 0, {}};
    a.kind = kind;
    return a;
  };
  tp::SharedList<tp::HtmlAttr> two;
  two.push_back(attr("type", "text/javascript", tp::HtmlAttrKind::Static));
  two.push_back(attr("Type", "text/javascript", tp::HtmlAttrKind::Static));
  EXPECT_EQ(tf::classify_embedded_body(two, "script"), (tf::EmbeddedKind{Variant::Script, Lang::Other}));

  for (tp::HtmlAttrKind kind : {tp::HtmlAttrKind::Expression, tp::HtmlAttrKind::Template, tp::HtmlAttrKind::Meta}) {
    tp::SharedList<tp::HtmlAttr> one;
    one.push_back(attr("type", "text/css", kind));
    EXPECT_EQ(tf::classify_embedded_body(one, "style"), (tf::EmbeddedKind{Variant::Style, Lang::Other}));
  }
  EXPECT_EQ(tf::embedded_language_text(Lang::JavaScript), "javascript");
  EXPECT_EQ(tf::embedded_language_text(Lang::Css), "css");
  EXPECT_EQ(tf::embedded_language_text(Lang::Other), std::nullopt);
}

TEST(UnindentEmbeddedBody, ProviderForm) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"\n    a();\n      b();\n  ", "a();\n  b();"},
      {"\r\n\tx\r\n\ty\r\n", "x\ny"},
      // Blank lines inside keep their whitespace beyond the common indentation;
      // a shorter one stays as it is.
      {"  a\n     \n  b", "a\n   \nb"},
      {"    a\n \n    b", "a\n \nb"},
      {" \n\t\n\f \r\n", ""},
      {"", ""},
      // A tab and a space are one byte each and not told apart.
      {"\t a\n  b\n \tc", "a\nb\nc"},
      {"\ra\r\r  b\r", "a\n\n  b"},
      // A form feed is blank but not indentation.
      {"  a\n\f b", "  a\n\f b"},
      {"x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::unindent_embedded_body(c.text), c.expected) << c.text;
}

TEST(HasPositionSentinel, Openings) {
  const struct {
    const char* text;
    Lang language;
    bool expected;
  } cases[] = {
      {"@CHARSET \"x\";", Lang::Css, true},
      {"@charset", Lang::Css, true},
      {"@charse", Lang::Css, false},
      {" @charset \"x\";", Lang::Css, false},
      {"#!/usr/bin/env node", Lang::JavaScript, true},
      {"#!x", Lang::Other, true},
      {"#!x", Lang::Css, false},
      {"\xEF\xBB\xBF", Lang::JavaScript, true},
      {"\xEF\xBB\xBF" "a{}", Lang::Css, true},
      {"@charset \"x\";", Lang::JavaScript, false},
      {"", Lang::Css, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tf::has_position_sentinel(c.text, c.language), c.expected) << c.text;
}

TEST(ContainsPair, PlainByteSearch) {
  EXPECT_TRUE(tf::contains_pair("a {{ b", "{{"));
  EXPECT_TRUE(tf::contains_pair("{#", "{#"));
  EXPECT_FALSE(tf::contains_pair("{ {", "{{"));
  EXPECT_FALSE(tf::contains_pair("{", "{{"));
  EXPECT_FALSE(tf::contains_pair("", "{#"));
}

struct ScanCase {
  const char* text;
  bool expected;
};

TEST(HasMultilineToken, JavaScript) {
  const ScanCase cases[] = {
      // Tokens over a line break.
      {"x = `a\nb`;", true},
      {"s = 'a\\\nb';", true},
      {"s = \"a\\\r\nb\";", true},
      {"/* a\n b */ x();", true},
      {"s = 'a\xE2\x80\xA8" "b';", true},  // U+2028 inside a string
      {"x = `a\\\nb`;", true},
      // A substitution holding a line break, a "//" comment, a backtick
      // between tokens, or the end of the text.
      {"x = `${a +\n b}`;", true},
      {"x = `${a // c\n}`;", true},
      {"x = `${ f(`y`) }`;", true},
      {"x = `${ /a\n/ }`;", true},
      {"x = `${ a\r }`;", true},
      {"x = `${a", true},
      {"x = `${'a", true},
      {"x = `${ /* a", true},
      // A line break between literals and after a closed substitution.
      {"x = `${a}\n`;", true},
      // One-line tokens and comments.
      {"/* a */ x();", false},
      {"x(); // it's\ny();", false},
      {"x = `a${'b'}c`;", false},
      {"x = `a${ {b: 1}['b'] }c${d}`;", false},
      {"x = `${ '`' } ${ /`/.source }`;", false},
      {"x = 'it\\'s'; y = \"a\\\"b\";", false},
      {"x = `a\\`b`;", false},
      {"a();\n\tb();\r\n\xE2\x80\xA9" "c();", false},
      // Unterminated tokens at the end of the text.
      {"s = 'abc", false},
      {"s = `abc", false},
      {"x = /abc", false},
      {"/* a", false},
      {"x = a /", false},
      // An unterminated comment whose only line break is the last character.
      {"/* a\n", true},
      {"x = `${ /* a\n", true},
      // Division: a quote after a division "/" on its line is true.
      {"x = a / b; s = 'c';", true},
      {"x = a / b;\ns = 'c';", false},
      {"x = a / b / c / d;\ny = e / 'f';", true},
      {"x = `${a / b}`;", true},
      // Regular expression literals and the token before them.
      {"return /'/.test(s)", false},
      {"if (x) /'/.test(s)", true},
      {"a.return / 'x'", true},
      {"a.#return / 'x'", true},
      {"x = y++ /'/.source", true},
      {"x = (++/'/.source)", false},
      {"x = 1.5e3 /'/.source", true},
      {"x = é /'/.source", true},
      {"} /'/.source", true},
      {"case /'/: break;", false},
      {"x = typeof /'/", false},
      {"x = /[/'\"]/g.test('a');", false},
      {"x = /\\/'/;", false},
      // A regular expression ended early by a line break is not multi-line.
      {"x = /a\n/ 2;", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::has_multiline_token(c.text, Lang::JavaScript), c.expected) << c.text;
}

TEST(HasMultilineToken, OtherLanguagesReadAsJavaScript) {
  EXPECT_TRUE(tf::has_multiline_token("x = `a\nb`", Lang::Other));
  EXPECT_FALSE(tf::has_multiline_token("a { content: '\xE2\x80\xA8'; }", Lang::Css));
  EXPECT_TRUE(tf::has_multiline_token("a { content: '\xE2\x80\xA8'; }", Lang::Other));
}

TEST(HasMultilineToken, Css) {
  const ScanCase cases[] = {
      {"a { content: \"x\\\ny\"; }", true},
      {"a { content: 'x\ny'; }", true},
      {"/* a\n b */\na {}", true},
      {"a { b: c\\\r\n}", true},
      {"/* a\n", true},
      {"a { color: red; }\nb { color: blue; }\n", false},
      {"a::after { content: \"it's\\\"\"; }\n/* one */ b {}", false},
      {"a { b: \\\"x }\nc { d: \"y\" }", false},
      {"a { background: url('x') }\r\n", false},
      {"a { content: 'x", false},
      {"/* a", false},
      // A backtick opens nothing in CSS.
      {"a { content: `x; }\nb { c: `d }", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::has_multiline_token(c.text, Lang::Css), c.expected) << c.text;
}

TEST(HasMultilineToken, LongLinesOfDivisionsStayLinear) {
  // Every division looks ahead to the end of its line once at most: a line
  // of 200,000 divisions without a quote is read in linear time.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "a / ";
  text += "b;\nc = 'd';";
  EXPECT_FALSE(tf::has_multiline_token(text, Lang::JavaScript));
  text += " e / 'f';";
  EXPECT_TRUE(tf::has_multiline_token(text, Lang::JavaScript));
}

TEST(HasMultilineToken, DeeplyNestedTemplateLiteralsUseConstantStack) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "`${";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "}`";
  std::string braces = "x = `${";
  for (int i = 0; i < kDepth; ++i) braces += "{";
  for (int i = 0; i < kDepth; ++i) braces += "}";
  braces += "}`;";
  tolvo_test::run_with_stack(64 * 1024, [&] {
    EXPECT_TRUE(tf::has_multiline_token(text, Lang::JavaScript));
    EXPECT_FALSE(tf::has_multiline_token(braces, Lang::JavaScript));
  });
}

}  // namespace
