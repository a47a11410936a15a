// The template grammar's Python expression text (where "{{ ... }}" ends) and
// the fill-data binding patterns of <c-fill> data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grammar_matches.h"
#include "tolvo_template_parser/grammar/template_grammar.h"

namespace {

using tolvo::template_parser::grammar_error_message;
using tolvo::template_parser::run_template_grammar;
using tolvo::template_parser::TemplateRule;
using tolvo::template_parser::testing::outline;
using tolvo::template_parser::testing::texts_of;
using R = TemplateRule;
using Texts = std::vector<std::string>;

// Runs the template grammar on small texts and compares the matches it records, by rule and by
// text. The expression tests settle which "}}" ends an expression when strings, comments and
// nested braces hold braces too, and that deep nesting is handled. The pattern tests start from
// another rule of the same grammar and cover which binding patterns are accepted and what tree
// they give. In a case here, the last field lists the text of each match of the rule, in the order
// recorded.
struct ExpressionCase {
  std::string text;
  R rule;
  Texts texts;
};

// An expression match leaves out the blanks after "{{" but keeps those before "}}". A comment
// match stops before a line break, CR included, while the expression around it goes on to the next
// line. Braces nest, and the match for an inner pair holds only what is between them, recorded
// after the outer one.
TEST(PythonExpressionText, WhereTheExpressionEnds) {
  for (const auto& c : std::vector<ExpressionCase>{
           {"{{ \"}}\" }}", R::python_expr, {"\"}}\" "}},
           {"{{ x # total }}", R::python_comment, {"# total "}},
           {"{{ x # a } b }}", R::python_expr, {"x # a } b "}},
           {"{{ x # note\n+ 1 }}", R::python_comment, {"# note"}},
           {"{{ x # note\n+ 1 }}", R::python_expr, {"x # note\n+ 1 "}},
           {"{{ x # note\r\n+ 1 }}", R::python_comment, {"# note"}},
           {"{{ {'a': {'b': 1}} }}", R::python_expr, {"{'a': {'b': 1}} ", "'a': {'b': 1}", "'b': 1"}},
           {"{{ 'it\\'s' }}", R::python_str_single, {"'it\\'s'"}},
           {"{{ \"\"\"a\\\"\"\" }}", R::python_str_triple_double, {"\"\"\"a\\\"\"\""}},
           {"{{ '''a'b''' }}", R::python_str_triple_single, {"'''a'b'''"}},
           // Three quotes never closed by three: an empty string, then a quote
           // that opens nothing and is an ordinary character.
           {"{{ \"\"\" }}", R::python_str_double, {"\"\""}},
           {"{{ \"\"\" }}", R::python_other_char, {"\"", " "}},
           // An apostrophe opens a string up to the next one, across "}}".
           {"{{ a' }}b'}}", R::python_str_single, {"' }}b'"}},
           {"{{ don't }}", R::python_expr, {"don't "}},
           // A quote taken by an escape does not close; none follows, so the
           // first quote is an ordinary character.
           {"{{ x\" \\\" }}", R::python_str_double, {}},
           {"{{ x\" \\\" }}", R::python_expr, {"x\" \\\" "}},
       }) {
    auto result = run_template_grammar(R::template_, c.text);
    ASSERT_TRUE(result.has_value()) << c.text << ": " << grammar_error_message(result.error());
    // The whole list is compared, so an empty expected list means that the rule matched nowhere in
    // the text.
    EXPECT_EQ(texts_of(*result, c.rule), c.texts) << c.text;
  }
}

TEST(PythonExpressionText, BracesAndStringsAreInnerMatches) {
  // The inner braces get no match of their own, only the expression between them; the last
  // character match is the space before "}}".
  auto result = run_template_grammar(R::template_, "{{ {a}'s' }}");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(outline(*result),
            "template(template_element(template_expression(python_expr(python_expr(python_other_char) "
            "python_str_single python_other_char))) EOI)");
}

TEST(PythonExpressionText, UnclosedExpressionsFail) {
  // In "{{ {a }}" the first closing brace pairs with the inner opening one, which leaves a single
  // brace where two are needed.
  for (const char* text : {"{{ a } }}", "{{ a", "{{ {a }}", "{{ 'a' }", "{{ # c"})
    EXPECT_FALSE(run_template_grammar(R::template_, text).has_value()) << text;
}

TEST(PythonExpressionText, DeepBraceNestingNeedsNoCallStack) {
  constexpr size_t kDepth = 200000;
  std::string closed = "{{ " + std::string(kDepth, '{') + "x" + std::string(kDepth, '}') + " }}";
  auto ok = run_template_grammar(R::template_, closed);
  ASSERT_TRUE(ok.has_value());
  size_t exprs = 0;
  // One expression match for each inner pair of braces, plus one for the outermost expression.
  for (const auto& record : ok->records()) exprs += record.rule == R::python_expr ? 1 : 0;
  EXPECT_EQ(exprs, kDepth + 1);

  std::string open = "{{ " + std::string(kDepth, '{') + "x";
  auto failed = run_template_grammar(R::template_, open);
  ASSERT_FALSE(failed.has_value());
  // With no closing brace at all, the failure is placed at the end of the text, not at one of the
  // opening braces.
  EXPECT_EQ(failed.error().position, open.size());
}

// The fill-data pattern accepts exactly these, and refuses the others.
TEST(FillDataPattern, AcceptsIdentifiersAndOneLevelOfFields) {
  // The words "as" and "class" pass as plain names, a rest entry may stand before other entries,
  // and a trailing comma is allowed. The middle dot may continue a name, though the refusals below
  // show that it cannot start one.
  for (std::string text : {"root_attrs", "{ root_attrs, table_attrs as inner_table_attrs, **rest }", "{a as b}",
                           "{ a, }", "{ ** rest }", "_", "\xC3\xA9", " \t\n\rx\r\n", "{ as }", "{ class }",
                           "{ **rest, a }", "a\xC2\xB7", "{a,b as c,**d,}", "{\n  a\n}"}) {
    auto result = run_template_grammar(R::fill_data_pattern, text);
    EXPECT_TRUE(result.has_value()) << "'" << text << "'";
  }
}

TEST(FillDataPattern, RefusesEverythingElse) {
  // Renaming and rest entries need the braces, and empty braces are refused. Form feed and the
  // no-break space do not count as blanks here, unlike space, tab, CR and LF.
  for (std::string text : {"", "{}", "{ , a }", "{ a,, b }", "{ a b }", "{ a as }", "{ a as b as c }", "{ a asb }",
                           "{ { a } }", "a as b", "**rest", "x.y", "1x", "$x", "\xC2\xA0x", "x\xC2\xA0", "\fx",
                           "x\f", "\xC2\xB7x", "{a}{b}", "{ a as\tb as }"}) {
    auto result = run_template_grammar(R::fill_data_pattern, text);
    EXPECT_FALSE(result.has_value()) << "'" << text << "'";
  }
}

TEST(FillDataPattern, MatchesNameSourcesTargetsAndRest) {
  auto result = run_template_grammar(R::fill_data_pattern, " { a, b as c, **d } ");
  ASSERT_TRUE(result.has_value());
  // A field holds one identifier when the name is kept and two when it is renamed, the source
  // before the target.
  EXPECT_EQ(outline(*result),
            "fill_data_pattern(fill_data_destructure(fill_data_item(fill_data_field(fill_data_identifier)) "
            "fill_data_item(fill_data_field(fill_data_identifier fill_data_identifier)) "
            "fill_data_item(fill_data_rest(fill_data_identifier))) EOI)");
  EXPECT_EQ(texts_of(*result, R::fill_data_identifier), (Texts{"a", "b", "c", "d"}));
  // The pattern's own match includes the blanks around it, so its text is the full input.
  EXPECT_EQ(texts_of(*result, R::fill_data_pattern), (Texts{" { a, b as c, **d } "}));
  EXPECT_EQ(result->records().back().start, 20u);  // EOI at the end

  auto single = run_template_grammar(R::fill_data_pattern, "item");
  ASSERT_TRUE(single.has_value());
  // A bare name hangs directly under the pattern, without the item and field levels, so code that
  // walks the tree has to handle both shapes.
  EXPECT_EQ(outline(*single), "fill_data_pattern(fill_data_identifier EOI)");
}

}  // namespace
