// What transform_source reports to the template parser: the variables an
// expression reads, the names it binds with `:=`, its comments, and their
// positions in the caller's text.
#include "python_safe_eval/transform_source.h"

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "vesk_python_codegen/generator.h"

namespace tolvo::safe_eval {
namespace {

// (text, start, end, line, column)
using Name = std::tuple<std::string, size_t, size_t, size_t, size_t>;

// Flat tuples let one EXPECT_EQ compare a whole list, order included. Start and end are half-open
// byte offsets from 0, while line and column count from 1.
std::vector<Name> names(const std::vector<NameRecord>& records) {
  std::vector<Name> out;
  for (const NameRecord& r : records) out.emplace_back(r.text, r.start, r.end, r.line, r.column);
  return out;
}

TransformedSource transformed(std::string_view source) {
  auto result = transform_source(source);
  EXPECT_TRUE(result.has_value()) << source << ": " << result.error();
  // ASSERT_TRUE needs a function returning void, so the check above just records the failure.
  // Moving out of a failed result would be undefined, hence the abort, which ends the whole test
  // program.
  if (!result) std::abort();
  return std::move(*result);
}

// Names bound by a lambda or a comprehension are left out, while a name set with `:=` still counts
// as a variable when read later, as `n` in `(n := 10) + n`. Offsets are in bytes and columns in
// characters: in `é +\rb + é` the first `é` takes two bytes, so the last stands at 9..11, but it
// is the fifth character after the carriage return.
TEST(TransformSource, VariablesInOrderOfPosition) {
  struct Case {
    const char* source;
    std::vector<Name> variables;
  };
  const Case cases[] = {
      {"x + x", {{"x", 0, 1, 1, 1}, {"x", 4, 5, 1, 5}}},
      // Recorded after their call's callee and arguments, reported by position.
      {"f(a)(b)[c].d", {{"f", 0, 1, 1, 1}, {"a", 2, 3, 1, 3}, {"b", 5, 6, 1, 6}, {"c", 8, 9, 1, 9}}},
      {"[x for x in items]", {{"items", 12, 17, 1, 13}}},
      {"lambda y: y + z", {{"z", 14, 15, 1, 15}}},
      {"[x for x in x]", {{"x", 12, 13, 1, 13}}},
      {"a +\nb", {{"a", 0, 1, 1, 1}, {"b", 4, 5, 2, 1}}},
      // A carriage return alone starts a line too; columns count characters.
      {"é +\rb + é", {{"é", 0, 2, 1, 1}, {"b", 5, 6, 2, 1}, {"é", 9, 11, 2, 5}}},
      // The text is the name as written, even where the parser normalises it.
      {"ﬁle + 1", {{"ﬁle", 0, 5, 1, 1}}},
      {"(n := 10) + n", {{"n", 12, 13, 1, 13}}},
      {"x if (y := 1) else z", {{"x", 0, 1, 1, 1}, {"z", 19, 20, 1, 20}}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(transformed(c.source).variables), c.variables) << c.source;
}

TEST(TransformSource, AssignmentNames) {
  TransformedSource result = transformed("(n := 10) + [(m := x) for x in (k := y)]");
  // Each record covers the target alone, not the whole `:=` expression, and nested ones are
  // reported too, in the order of the text.
  EXPECT_EQ(names(result.assignments),
            (std::vector<Name>{{"n", 1, 2, 1, 2}, {"m", 14, 15, 1, 15}, {"k", 32, 33, 1, 33}}));
  // `x` is the comprehension's own target, so of the two names read just `y` is reported.
  EXPECT_EQ(names(result.variables), (std::vector<Name>{{"y", 37, 38, 1, 38}}));
}

TEST(TransformSource, Comments) {
  TransformedSource result = transformed("x  # note\n");
  ASSERT_EQ(result.comments.size(), 1u);
  const CommentRecord& c = result.comments[0];
  // The end excludes the line break: the `#` is at byte 3 and the comment stops at 9. The content
  // drops the `#` but keeps the space after it, so its start and column are one further on.
  EXPECT_EQ(c.comment, "# note");
  EXPECT_EQ(c.content, " note");
  EXPECT_EQ(std::tie(c.start, c.end, c.line, c.column), std::make_tuple(3u, 9u, 1u, 4u));
  EXPECT_EQ(std::tie(c.content_start, c.content_end, c.content_line, c.content_column),
            std::make_tuple(4u, 9u, 1u, 5u));

  // A comment on the last line ends where the caller's text ends.
  result = transformed("[a,  # first\n b]  #last");
  ASSERT_EQ(result.comments.size(), 2u);
  EXPECT_EQ(result.comments[0].comment, "# first");
  EXPECT_EQ(result.comments[1].comment, "#last");
  EXPECT_EQ(result.comments[1].content, "last");
  // The second line begins at byte 13, so a `#` at byte 18 is in column 6.
  EXPECT_EQ(std::tie(result.comments[1].start, result.comments[1].end, result.comments[1].line,
                     result.comments[1].column),
            std::make_tuple(18u, 23u, 2u, 6u));

  // The lexer knows the strings nested in replacement fields.
  for (const char* source : {"'a#b'", "\"\"\"a # b\"\"\"", "'it\\'s # no'", "b'#'", R"(f'{x["#"]}')",
                             R"(f'{"#"}#')"}) {
    EXPECT_TRUE(transformed(source).comments.empty()) << source;
  }
}

// A replacement field that spans lines may hold a comment.
TEST(TransformSource, CommentInAReplacementField) {
  TransformedSource result = transformed("f\"\"\"{x  # c\n}\"\"\"");
  ASSERT_EQ(result.comments.size(), 1u);
  EXPECT_EQ(result.comments[0].comment, "# c");
  EXPECT_EQ(std::tie(result.comments[0].start, result.comments[0].end, result.comments[0].line),
            std::make_tuple(8u, 11u, 1u));
  EXPECT_EQ(names(result.variables), (std::vector<Name>{{"x", 5, 6, 1, 6}}));
}

// Unlike safe_eval, which answers empty or comment-only text with a parse error, transform_source
// succeeds on it.
TEST(TransformSource, EmptyTextIsTheEmptyTuple) {
  for (const char* source : {"", "   ", "\n\t\n", "# only a comment"}) {
    TransformedSource result = transformed(source);
    EXPECT_TRUE(result.variables.empty());
    EXPECT_TRUE(result.assignments.empty());
    EXPECT_EQ(vesk::expression_to_source(result.expression), "()") << source;
  }
  // A text of nothing but a comment still reports that comment.
  EXPECT_EQ(transformed("# c").comments.size(), 1u);
}

TEST(TransformSource, FailuresCarryNoPartialResult) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"a +", "Parse error: Expected an expression at byte range 4..5"},
      {"x + (yield)", "Validation Error: Unsupported expression: Yield(ExprYield { node_index: NodeIndex(None), "
                      "range: 7..12, value: None })"},
      {"[x async for x in y]", "Validation Error: Async comprehensions are not allowed for security reasons"},
  };
  for (const Case& c : cases) {
    auto result = transform_source(c.source);
    // The assertion comes first because error() may be read just when the result holds no value.
    ASSERT_FALSE(result.has_value()) << c.source;
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(TransformSource, RewritesTheExpression) {
  EXPECT_EQ(vesk::expression_to_source(transformed("a.b  # c").expression),
            "attribute(context, source, (0, 3), variable(context, source, (0, 1), 'a'), 'b')");
}

// The comment records as tuples, for comparing whole lists.
std::vector<std::tuple<std::string, std::string, size_t, size_t, size_t, size_t>> comment_rows(
    const std::vector<CommentRecord>& comments) {
  std::vector<std::tuple<std::string, std::string, size_t, size_t, size_t, size_t>> out;
  for (const CommentRecord& c : comments) out.emplace_back(c.comment, c.content, c.start, c.end, c.line, c.column);
  return out;
}

// read_source must give what transform_source gives, failures included.
void expect_read_agrees(const std::string& source, size_t& failures) {
  auto rewritten = transform_source(source);
  auto read = read_source(source);
  // Past this line both results succeeded or both failed, so the code below may test `read` alone
  // and then use both. The failure count goes out by reference because ASSERT_EQ needs a void
  // function.
  ASSERT_EQ(read.has_value(), rewritten.has_value()) << source;
  if (!read) {
    ++failures;
    EXPECT_EQ(read.error(), rewritten.error()) << source;
    return;
  }
  EXPECT_EQ(names(read->variables), names(rewritten->variables)) << source;
  EXPECT_EQ(names(read->assignments), names(rewritten->assignments)) << source;
  EXPECT_EQ(comment_rows(read->comments), comment_rows(rewritten->comments)) << source;
}

// A random expression over the constructs the rewrite treats apart: names
// (sandbox names among them), calls, attributes, subscripts and slices,
// `:=`, lambdas and comprehensions that bind, f-strings and t-strings with
// nested fields, surrogate escapes, and refused forms.
std::string random_expression(std::mt19937& random, int depth) {
  static const char* const kLeaves[] = {"a", "b", "x", "y", "n", "é", "context", "variable", "1", "'s'",
                                        "'\\ud800'", "r'\\ud800'", "b'#'", "None", "...", "f'{x!r:>{y}}'",
                                        "t'{a}b'", "f'{x=}'", "(yield)", "await a"};
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  // Depth 0 has to give a leaf, which ends the recursion; above it one draw in four stops early,
  // so branches differ in depth.
  if (depth == 0 || pick(4) == 0) return kLeaves[pick(std::size(kLeaves))];
  auto sub = [&] { return random_expression(random, depth - 1); };
  // The forms reuse the names `x` and `y` so that nesting makes bindings clash: `(x := 1)` under
  // `lambda x` is refused as a rebinding. Arbitrary text in target places adds parse errors and
  // refused targets, whose messages must agree too.
  switch (pick(14)) {
    case 0: return sub() + " + " + sub();
    case 1: return sub() + "(" + sub() + ", k=" + sub() + ", *" + sub() + ")";
    // Without the parentheses a leaf `1` would give `1.attr`, which reads as a number followed by
    // letters.
    case 2: return "(" + sub() + ").attr";
    case 3: return sub() + "[" + sub() + ":" + sub() + "]";
    case 4: return "(x := " + sub() + ")";
    case 5: return "(" + sub() + " := 1)";
    case 6: return "lambda x, y=" + sub() + ": " + sub();
    case 7: return "[" + sub() + " for x in " + sub() + " if " + sub() + "]";
    case 8: return "{x: " + sub() + " for x, y in " + sub() + "}";
    case 9: return "[x for (" + sub() + ") in y]";
    case 10: return "f'{" + sub() + "}{a:{" + sub() + "}}'";
    // The newline ends the comment, which would otherwise swallow the closing parenthesis.
    case 11: return "(" + sub() + "  # c" + std::to_string(depth) + "\n)";
    case 12: return "not " + sub() + " if " + sub() + " else " + sub();
    default: return "{" + sub() + ", *" + sub() + "}";
  }
}

TEST(ReadSource, AgreesWithTheRewrite) {
  size_t failures = 0;
  const char* written[] = {"", "# c", "a.b  # c", "f(a)(b)[c].d", "(n := 10) + [(m := x) for x in (k := y)]",
                           "lambda context: 1", "[x for x in y if (x := 1)]", "lambda x: (x := 1)",
                           "[x async for x in y]", "a +", "x + (yield)", "f'{x:{y:{z}}}'", "t'{a!r:{b}}'",
                           "[x for x.a in y]", "(a.b := 1)"};
  for (const char* source : written) expect_read_agrees(source, failures);
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) expect_read_agrees(random_expression(random, 4), failures);
  // Both outcomes are well represented.
  EXPECT_GE(failures, 300u);
  // The 15 written sources are counted too, so of 3015 comparisons at least 300 must fail and at
  // least 315 succeed. Were nearly all to fail, the lists of names and comments would hardly be
  // compared.
  EXPECT_LE(failures, 2700u);
}

}  // namespace
}  // namespace tolvo::safe_eval
