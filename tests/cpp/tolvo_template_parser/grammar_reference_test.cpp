// The fast reading of the template grammar against the literal one: on
// generated templates both must give the same matches or the same error.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tolvo_template_parser/grammar/template_grammar.h"

namespace {

using tolvo::template_parser::grammar_error_message;
using tolvo::template_parser::run_template_grammar;
using tolvo::template_parser::run_template_grammar_literally;
using tolvo::template_parser::TemplateRule;

// Pieces that open, close or confuse every construct whose reading differs:
// raw and container bodies with their end tags (complete, cut short, with
// spacing and attributes), expressions, strings, brace groups, comments.
const std::vector<std::string> kPieces = {
    "<script>", "</script>", "</script ", "</SCRIPT x='1'>", "<style>", "</style>", "<textarea>", "</textarea>",
    "<title>", "</title >", "<c-raw>", "</c-raw>", "</c-raw ", "</c-raw\n>", "<c-raw a=\"{{\">", "{{", "}}", "{{ x }}",
    "{", "}", "{#", "#}", "{# c #}", "<!--", "-->", "<!", "<?", ">", "<", "</", "<div", "<div>", "</div>", "<br/>",
    "a", " ", "\n", "\r\n", "=", "\"", "'", "\"\"\"", "'''", "#", "\\", "/", "x=\"1\"", "\xC3\xA9", "\t", "b='",
    "{{ '", "' }}", "{{ \"", "\" }}", "<!-- {{ '", "' }} -->", "</c-raw b='", "</script b='", "</title {#",
};

std::string describe(const tolvo::template_parser::TemplateGrammarResult& result) {
  if (!result) return "error at " + std::to_string(result.error().position) + ": " + grammar_error_message(result.error());
  return "matches: " + std::to_string(result->records().size());
}

void expect_same(const std::string& text) {
  auto fast = run_template_grammar(TemplateRule::template_, text);
  auto literal = run_template_grammar_literally(TemplateRule::template_, text);
  ASSERT_EQ(fast.has_value(), literal.has_value()) << text << "\nfast: " << describe(fast)
                                                   << "\nliteral: " << describe(literal);
  if (fast) {
    EXPECT_EQ(fast->records(), literal->records()) << text;
  } else {
    EXPECT_EQ(fast.error(), literal.error())
        << text << "\nfast: " << describe(fast) << "\nliteral: " << describe(literal);
  }
}

TEST(GrammarReference, GeneratedTemplatesReadTheSameBothWays) {
  std::mt19937 rng(20240613);
  int failures = 0;
  for (int round = 0; round < 50000 && failures == 0; ++round) {
    std::string text;
    size_t pieces = 1 + rng() % 14;
    for (size_t i = 0; i < pieces; ++i) text += kPieces[rng() % kPieces.size()];
    expect_same(text);
    failures += ::testing::Test::HasFailure() ? 1 : 0;
  }
}

// Where a text run ends by its definition, reading one byte at a time: before
// "<" and a letter, "/", "!" or "?", before "{{" and before "{#".
size_t text_end_by_definition(std::string_view text, size_t from) {
  for (size_t p = from; p + 1 < text.size(); ++p) {
    const char c = text[p], next = text[p + 1];
    const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
    if (c == '<' && (letter || next == '/' || next == '!' || next == '?')) return p;
    if (c == '{' && (next == '{' || next == '#')) return p;
  }
  return text.size();
}

// Both readings share the text rule, which passes over many bytes at once:
// it is held to its definition instead, with bytes that stop a text and bytes
// that only look like they might at every distance from a run's start,
// including the last byte of the template.
TEST(GrammarReference, TextRunsEndWhereTheirDefinitionSays) {
  // No piece opens what a later one could leave unclosed; a lone "<" or "{"
  // comes last only.
  const std::vector<std::string> pieces = {"a",    "aaaaaaaaaaaaaaaaaaa", "< ",     "<1",         "<=",  "{}",
                                           "{x",   "\xC3\xA9",              "{{ x }}", "<b>",        "</b>", "{# c #}",
                                           "<!x>", "\n",                 "<?x>",    "<!-- c -->"};
  std::mt19937 rng(20261213);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t count = 1 + rng() % 12;
    for (size_t i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
    text += std::array<const char*, 3>{"", "<", "{"}[rng() % 3];
    const auto result = run_template_grammar(TemplateRule::template_, text);
    ASSERT_TRUE(result) << text;
    for (const auto& record : result->records()) {
      if (record.rule == TemplateRule::text) {
        ASSERT_EQ(record.end, text_end_by_definition(text, record.start)) << text << " from " << record.start;
      }
    }
  }
}

// Start and end tags the fast reading writes at once, and their near
// misses, which it leaves to the rules: every spelling of an attribute, a
// value and the space around them, names that begin a raw element or a text
// container, and tags cut short.
TEST(GrammarReference, PlainTagsReadTheSameBothWays) {
  const char* tags[] = {
      "<div>", "<div >", "<div\t\r\n>", "<div a>", "<div a b>", "<div a=\"1\">", "<div a='1'>", "<div a = \"1\" >",
      "<div a=\n'1'\tb>", "<div #c-key=\"k\">", "<div #c-=\"\">", "<div #c>", "<div #ckey='x'>", "<div a=\"x>y\">",
      "<div a=\"\" b=''>", "<div a=\"1\"b>", "<div a=b>", "<div a=>", "<div =\"1\">", "<div a/>", "<div/>",
      "<div a=\"1\"/>", "<div {# c #}>", "<div a{# c #}>", "<div a=\"1\" {# c #}>", "<div a=\"1", "<div a='1",
      "<div a", "<div", "<d<iv a>", "<div a<b>", "<div a\"b=\"c\">", "<DIV A=\"1\">", "<c-card c-title=\"t\">",
      "<c-raw>", "<c-rawx>", "<c-ra>", "<span>", "<style>", "<STYLEx>", "<scrip>", "<scripts a='1'>", "<title>",
      "<textareas>", "<titl>", "<t>", "<s>", "</div>", "</div >", "</div\n>", "</div a>", "</div a=\"1\">",
      "</div", "</div/>", "</script>", "</c-raw>", "</ div>", "</>", "<é>", "<aé b=\"é\">", "<a b=\"{{ x }}\">",
  };
  for (const char* tag : tags) {
    expect_same(tag);
    expect_same(std::string("<p>") + tag + "text</p>");
    expect_same(std::string(tag) + "</div>");
  }
}

// Template expressions the fast reading writes at once, and their near
// misses: strings of both quotes (with escapes, braces and "}}" inside),
// characters of several bytes, blanks and line breaks, braces, comments,
// triple quotes, unclosed strings and expressions cut short.
TEST(GrammarReference, PlainExpressionsReadTheSameBothWays) {
  const char* expressions[] = {
      "{{x}}", "{{ x }}", "{{\n\tx.y(1)\r\n}}", "{{ a['b'][0] }}", "{{ \"a\" + 'b' }}", "{{ '}}' }}",
      "{{ 'a\\'b' }}", "{{ \"a\\\\\" }}", "{{ '\xC3\xA9' + \xC3\xBC }}", "{{ x }}}", "{{ }}", "{{}}", "{{ x } }}",
      "{{ {x} }}", "{{ x # c\n}}", "{{ '''a''' }}", "{{ \"\"\"a\"\"\" }}", "{{ '' }}", "{{ \"\" }}", "{{ 'a }}",
      "{{ \"a }}", "{{ x", "{{ x }", "{{", "{{ x }}{{ y }}", "{{ f(a, b=\"c\") }}", "{{ x\\ }}",
  };
  for (const char* expression : expressions) {
    expect_same(expression);
    expect_same(std::string("<p>") + expression + "</p>");
    expect_same(std::string("a ") + expression + " b");
  }
}

TEST(GrammarReference, AllShortSequencesOfBodyPiecesReadTheSameBothWays) {
  // Every sequence of up to four of these pieces.
  const std::vector<std::string> pieces = {"<script>", "</script>", "</script ", "<c-raw>", "</c-raw ", ">",   "{{",
                                           "}}",       "'",         "{#",        "#}",      "<!--",     "-->", "x"};
  std::vector<size_t> digits;
  for (;;) {
    std::string text;
    for (size_t d : digits) text += pieces[d];
    expect_same(text);
    if (::testing::Test::HasFailure()) return;
    size_t i = 0;
    while (i < digits.size() && digits[i] + 1 == pieces.size()) digits[i++] = 0;
    if (i == digits.size()) {
      if (digits.size() == 4) return;
      digits.push_back(0);
    } else {
      ++digits[i];
    }
  }
}

TEST(GrammarReference, BodyStartsInsideAnEarlierReadingsExpression) {
  // The first script reading takes "</script>" into a string and runs on to
  // the end; the second script, which the template level finds after the
  // HTML comment, starts inside that string and must still find the end tag.
  expect_same("<script><!-- {{ '--><script></script>' }}x");
  auto result = run_template_grammar(TemplateRule::template_, "<script><!-- {{ '--><script></script>' }}x");
  ASSERT_TRUE(result.has_value());
  int containers = 0;
  for (const auto& record : result->records()) containers += record.rule == TemplateRule::html_script ? 1 : 0;
  EXPECT_EQ(containers, 1);
}

TEST(GrammarReference, EndTagCandidatesInsideBodiesRecordWhatMatchedInThem) {
  // Inside a body, the lookahead for the end tag runs at every "</"; rules
  // that match inside a candidate record their successes as unexpected.
  // Mostly the run later gets farther and those attempts vanish...
  for (const char* text : {"<c-raw>a</c-raw {# c #} x", "<c-raw>a</c-raw {# c #}<b", "<script>a</script {# c #}{{",
                           "<script></script a=\"{{}\"{#c#}", "<title>x</title\t{#a#}\n{#b#} y='1' {{ z"}) {
    expect_same(text);
    auto result = run_template_grammar(TemplateRule::template_, text);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_TRUE(result.error().unexpected.empty()) << text;
  }
  // ...but a candidate whose quoted value holds the real end tag reaches
  // past it, and its attempts stay the farthest.
  for (const char* text : {"<c-raw></c-raw b='</c-raw></' ", "<c-raw></c-raw{#</c-raw></#} ",
                           "<script><v</script b='{#'\n"}) {
    expect_same(text);
  }
  auto result = run_template_grammar(TemplateRule::template_, "<c-raw></c-raw b='</c-raw></' ");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().position, 29u);
  EXPECT_EQ(grammar_error_message(result.error()), "unexpected spacing or spacing_with_whitespace");
}

TEST(GrammarReference, EveryPrefixOfATemplateReadsTheSameBothWays) {
  const std::string text =
      "<!DOCTYPE html>\n<html lang='en'>{# c #}<body class=\"a\" #c-key=k>\r\n<script>let a = '{{ x }}';</script>"
      "<c-raw>{{ raw }}</c-raw><p>{{ {'k': [1, 2]}[\"k\"] # n }}</p><br/><?pi?><!-- done --></body></html>";
  ASSERT_TRUE(run_template_grammar(TemplateRule::template_, text).has_value());
  for (size_t n = 0; n < text.size() && !::testing::Test::HasFailure(); ++n) expect_same(text.substr(0, n));
}

TEST(GrammarReference, RepeatedUnclosedContainersReadTheSameBothWays) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += i % 3 == 0 ? "<script>{{ a }}</div>" : i % 3 == 1 ? "<c-raw>b<!--" : "<style>{# c #}x";
  expect_same(text);
  expect_same(text + "{{");
  expect_same(text + "</style>");
}

}  // namespace
