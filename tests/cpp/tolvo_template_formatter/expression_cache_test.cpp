// The provider's answers kept over the passes of a run: each answer from the
// cache is the one the provider gives for the same arguments.
#include <gtest/gtest.h>

#include <string>

#include "tolvo_template_formatter/attribute_values.h"
#include "tolvo_template_formatter/expression_cache.h"
#include "tolvo_template_formatter/python_provider.h"

namespace {

namespace tf = tolvo::template_formatter;

std::string direct_expression(std::string_view text, uint64_t width, std::string_view newline) {
  auto result = tf::format_python_expression(text, width, newline);
  return result ? *result : "failure: " + result.error().message;
}

std::string cached_expression(tf::ExpressionCache& cache, std::string_view text, uint64_t width,
                              std::string_view newline) {
  auto result = cache.format_expression(text, width, newline);
  if (!result) return "failure: " + result.error().message;
  return std::string(result->value_or(text));  // none: kept as written, as the provider gives it
}

std::string direct_cfor(std::string_view clause, uint64_t width, std::string_view newline) {
  auto result = tf::format_cfor_clause(clause, width, newline);
  if (!result) return "failure: " + result.error().message;
  return *result ? **result : "suppressed";
}

std::string cached_cfor(tf::ExpressionCache& cache, std::string_view clause, uint64_t width,
                        std::string_view newline) {
  auto result = cache.format_cfor(clause, width, newline);
  if (!result) return "failure: " + result.error().message;
  return *result ? std::string(**result) : "suppressed";
}

TEST(ExpressionCache, AnswersAsTheProviderDoesForEveryArgument) {
  // Texts whose answers differ by width or by query, with each newline,
  // asked in one cache: a key that dropped an argument would hand back
  // another query's answer.
  const struct {
    const char* text;
    uint64_t width;
    const char* newline;
  } expressions[] = {
      {"[aaaa, bbbb, cccc]", 80, "\n"},
      {"[aaaa, bbbb, cccc]", 10, "\n"},
      {"[aaaa, bbbb, cccc]", 10, "\r\n"},
      {"f(x,  '''a\r\nb''')", 80, "\r\n"},
      {"f(x,  '''a\r\nb''')", 80, "\r"},
      {"a  +  b  # fmt: skip", 80, "\n"},
      {"x in xs", 80, "\n"},
      {"'# fmt: skip' + a", 80, "\n"},
      {"a  # fmt: off\n+ b", 80, "\n"},
  };
  tf::ExpressionCache cache;
  for (int round = 0; round < 2; ++round) {
    for (const auto& e : expressions) {
      EXPECT_EQ(cached_expression(cache, e.text, e.width, e.newline), direct_expression(e.text, e.width, e.newline))
          << e.text << " at " << e.width;
      EXPECT_EQ(cache.is_suppressed(e.text), tf::is_expression_suppressed(e.text)) << e.text;
    }
  }
  // Computed once: the 9 formats and the suppression of the 3 distinct texts
  // holding a "#" (a text without one holds no comment and is not looked up).
  EXPECT_EQ(cache.misses(), 9u + 3u);
  EXPECT_EQ(cache.hits(), 9u + 3u);

  const struct {
    const char* clause;
    uint64_t width;
  } clauses[] = {
      {"(a,b)  in  pairs  if  a", 80},
      {"item in [aaaa, bbbb, cccc, dddd]", 20},
      {"item in [aaaa, bbbb, cccc, dddd]", 80},
      {"x  in  xs  # fmt: skip", 80},
      {"x in", 80},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : clauses)
      EXPECT_EQ(cached_cfor(cache, c.clause, c.width, "\n"), direct_cfor(c.clause, c.width, "\n")) << c.clause;
  }
  // The same text as a clause and as an expression gets each its own answer.
  EXPECT_EQ(cached_cfor(cache, "x in xs if x", 80, "\n"), "x in xs if x");
  EXPECT_TRUE(cached_expression(cache, "x in xs if x", 80, "\n").starts_with("failure: "));
}

TEST(ExpressionCache, NamesAndAttributeChainsAnswerAsTheProviderDoes) {
  // Plain dotted names are answered without the provider; every text here,
  // taken that way or not, must get the provider's own answer at any width
  // (a keyword or a digit in a chain makes it invalid or something else).
  const char* texts[] = {
      "a", " task.title ", "task.author.name", "_x.y2", "__debug__", "A.B.C.D.E.F.G.H.I.J.K.L.M.N.O.P.Q.R.S.T.U",
      "a.if", "None", "x.None", "self.True", "match.x", "x.type", "lazy", "a..b", "a.", ".a", "a . b", "a.b\t",
      "\ta", "a\n.b", "1", "a.1", "1.e5", "a.b()", "a[0]", "\xc3\xa9.b", "a-b", "", " ",
      "a b", "a.b  c", "a. b", "a.b \n  ", "row['k']\n    ", "continue.x", "abcdefgh.nonlocal", "x.abcdefghi",
  };
  tf::ExpressionCache cache;
  for (const char* text : texts) {
    for (const uint64_t width : {0u, 40u, 200u}) {
      for (const char* newline : {"\n", "\r\n"}) {
        EXPECT_EQ(cached_expression(cache, text, width, newline), direct_expression(text, width, newline))
            << "'" << text << "' at " << width;
      }
    }
  }
  // A long chain at width 0 stays on its line, as written.
  const std::string chain(" a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z ");
  EXPECT_EQ(cached_expression(cache, chain, 0, "\n"), "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z");
}

TEST(ExpressionCache, ReindentedTextsShareTheirAnswerOnlyWhenTheyLexAlike) {
  // Each row: two texts that differ only in the blanks opening their lines,
  // asked in that order of one cache at each width; each answer must be the
  // provider's own for its text. Where every line break lies between tokens
  // the second text is answered from the first; where one lies in a string
  // the blanks are part of its value and the answers differ.
  const struct {
    const char* first;
    const char* second;
    bool shared;
  } rows[] = {
      {"(\n  row.meadow\n  * row.qty\n)\n", "(\n        row.meadow\n          * row.qty\n)\n    ", true},
      {"[\n  a,  # first\n    # own line\n  b,\n]", "[\n        a,  # first\n  # own line\n\t\tb,\n]", true},
      {"f(\n  x,\n  y=[\n    1,\n  ],\n)", "f(\n\tx,\n\t\t\ty=[\n1,\n      ],\n)", true},
      {"a\n  # trailing", "a\n        # trailing", true},
      // Line breaks written as "\r\n" or a lone "\r" read as "\n" do.
      {"(\r\n  row.meadow\r\n  * row.qty\r\n)\r\n", "(\n        row.meadow\n          * row.qty\n)\n    ", true},
      {"f(a,\r\n b)", "f(a,\r\n                b)", true},
      {"[\r  a,  # first\r  b,\r]", "[\r\n      a,  # first\r\n  b,\r\n]", true},
      {"f('''a\r\n  b''')", "f('''a\r\n      b''')", false},
      {"f('''a\n  b''')", "f('''a\n      b''')", false},
      {"'a\\\n  b'", "'a\\\n      b'", false},
      {"f\"\"\"{\n  a\n}x\n  y\"\"\"", "f\"\"\"{\n      a\n}x\n      y\"\"\"", false},
  };
  for (const auto& row : rows) {
    for (const uint64_t width : {0u, 12u, 80u}) {
      tf::ExpressionCache cache;
      EXPECT_EQ(cached_expression(cache, row.first, width, "\n"), direct_expression(row.first, width, "\n"))
          << row.first << " at " << width;
      EXPECT_EQ(cached_expression(cache, row.second, width, "\n"), direct_expression(row.second, width, "\n"))
          << row.second << " at " << width;
      EXPECT_EQ(cache.misses(), row.shared ? 1u : 2u) << row.second << " at " << width;
      if (!row.shared) {
        EXPECT_NE(direct_expression(row.first, width, "\n"), direct_expression(row.second, width, "\n"))
            << row.first << " at " << width;
      }
    }
  }
  // The newline is part of the shape: one asked with "\n" does not answer
  // its re-indented text asked with "\r\n".
  tf::ExpressionCache cache;
  EXPECT_EQ(cached_expression(cache, "[\n  aaaa,\n  bbbb,\n]", 0, "\n"),
            direct_expression("[\n  aaaa,\n  bbbb,\n]", 0, "\n"));
  EXPECT_EQ(cached_expression(cache, "[\n    aaaa,\n    bbbb,\n]", 0, "\r\n"),
            direct_expression("[\n    aaaa,\n    bbbb,\n]", 0, "\r\n"));
  EXPECT_EQ(cache.misses(), 2u);
}

TEST(ExpressionCache, FailuresAreNotKept) {
  tf::ExpressionCache cache;
  const std::string first = cached_expression(cache, "a b", 80, "\n");
  EXPECT_TRUE(first.starts_with("failure: Tolvo accepted a Python expression that the formatter provider rejected"))
      << first;
  EXPECT_EQ(cached_expression(cache, "a b", 80, "\n"), first);
  EXPECT_EQ(cached_cfor(cache, "x in", 80, "\n"), direct_cfor("x in", 80, "\n"));
  EXPECT_EQ(cached_cfor(cache, "x in", 80, "\n"), direct_cfor("x in", 80, "\n"));
  EXPECT_EQ(cache.hits(), 0u);
  EXPECT_EQ(cache.misses(), 4u);
}

}  // namespace
