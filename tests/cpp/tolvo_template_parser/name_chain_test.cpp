// The shortcuts for expressions that are one name or attribute chain, a
// name with simple calls and subscripts, or a simple expression of
// operators, trailers and literals, give exactly what the full read through
// the safe evaluator gives, on written, generated and library texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/library_oracle.h"
#include "tolvo_template_parser/lang/python_language.h"

namespace {

using namespace tolvo::template_parser;

using Shortcut = std::optional<ParsedExpression> (*)(std::string_view);

// When `shortcut` reads `text`, the full read succeeds with the same result.
void expect_same_as_full_read(const std::string& text, size_t& shortcuts, Shortcut shortcut = read_name_chain) {
  // A shortcut may decline a text, and that is no failure here. Since a shortcut that declined
  // everything would pass, the callers also require a minimum for `shortcuts`, which adds up over
  // all calls given the same counter.
  std::optional<ParsedExpression> chain = shortcut(text);
  if (!chain) return;
  ++shortcuts;
  auto full = read_python_expression_in_full(text);
  // On failure this leaves only the helper, so the calling test goes on with its next text.
  ASSERT_TRUE(full.has_value()) << text;
  EXPECT_EQ(chain->used_variables, full->used_variables) << text;
  // Both reads must report no assignments and no comments: a text holding `:=` or `#` as syntax
  // has to be left to the full read.
  EXPECT_TRUE(chain->assigned_variables.empty() && full->assigned_variables.empty()) << text;
  EXPECT_TRUE(chain->comments.empty() && full->comments.empty()) << text;
}

TEST(NameChain, AgreesWithTheFullRead) {
  size_t shortcuts = 0;
  const char* written[] = {"x", " x ", "\tpost.title\t", "a.b.c", "_", "match", "type.case", "__debug__",
                           "None", "True", "x.None", "a..b", "a.", ".a", "a .b", "a\n", "1a", "a1.b2",
                           "class", "x.class", "lambda", "é", "a.é", "a#", "a b", "", "  ", "print"};
  for (const char* text : written) expect_same_as_full_read(text, shortcuts);
  EXPECT_GE(shortcuts, 10u);

  // Generated chains of names, keywords and near misses.
  const std::vector<std::string> parts = {"a", "b_1", "_x", "match", "case", "if", "None", "await", "x9", "Z"};
  const std::vector<std::string> pads = {"", " ", "\t", "  \t"};
  // A fixed seed makes a failing text come back on the next run. Plain remainders are used because
  // the results of the standard distributions may differ between libraries.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string text = pads[random() % pads.size()];
    const int count = 1 + static_cast<int>(random() % 4);
    // The dot goes before each part but the first, so parts `a` and `None` give `a.None`, a near
    // miss because the keyword cannot be an attribute.
    for (int k = 0; k < count; ++k) text += (k ? "." : "") + parts[random() % parts.size()];
    text += pads[random() % pads.size()];
    expect_same_as_full_read(text, shortcuts);
  }
  // Includes the written texts counted above, as the counter is not reset.
  EXPECT_GE(shortcuts, 1000u);
}

TEST(SimplePostfix, AgreesWithTheFullRead) {
  size_t shortcuts = 0;
  const char* written[] = {"0", " 42 ", "00", "01", "1.5", "1j", "x()", "x ()", "x( )", "x(1)", "x[0]",
                           "x[01]", "x[00]", "x[ 0]", "x['']", "x['a b']", "x['#']", "x['\\ud800']",
                           "x[\"a\"]", "x['a\"']", "x['a", "x[0", "x(", "x.y()[1]['z'].w", "None()",
                           "x.None()", "match['case']", "context()", "f()()", "x[0][0]()", "x.", "x..y()",
                           "\tpost.title.upper()\t", "x[0] y", "x[0]\n", "é()", "x['é']", "x[-1]"};
  // The reader has to be passed here; without the last argument the helper would quietly test
  // `read_name_chain` instead.
  for (const char* text : written) expect_same_as_full_read(text, shortcuts, read_simple_postfix);
  EXPECT_GE(shortcuts, 12u);

  // Generated: names and keywords followed by runs of postfix forms and
  // near misses, with blanks around.
  const std::vector<std::string> heads = {"a", "_x", "match", "None", "if", "7", "0", "08", "print", "Z9"};
  const std::vector<std::string> links = {".b", "()", "[0]", "[12]", "['k']", "['']", ".if", "[x]",
                                          "(1)", "[0", "['a\"b']", ". c", "[3]()", ".type"};
  const std::vector<std::string> pads = {"", " ", "\t", " \t "};
  std::mt19937 random(13);
  for (int i = 0; i < 3000; ++i) {
    std::string text = pads[random() % pads.size()] + heads[random() % heads.size()];
    // Zero to three links, so bare heads are tried too. Head `a` with links `[12]` and `.b` gives
    // `a[12].b`.
    const int count = static_cast<int>(random() % 4);
    for (int k = 0; k < count; ++k) text += links[random() % links.size()];
    text += pads[random() % pads.size()];
    expect_same_as_full_read(text, shortcuts, read_simple_postfix);
  }
  EXPECT_GE(shortcuts, 800u);
}

TEST(SimpleExpression, AgreesWithTheFullRead) {
  size_t shortcuts = 0;
  // Shapes templates write, and near misses Python refuses or reads otherwise.
  const char* written[] = {
      "form.name.value or ''", "not form.valid", "child.count + 1", "row.price * row.qty", "'%.2f' % row.total",
      "item.summary[:120]", "errors.get('email')", "'odd' if loop.index % 2 else 'even'", "a if b else c if d else e",
      "x[1:2:3]", "x[::2]", "x[:]", "x[a:, b]", "x[:,]", "x[a,]", "f(a, b)(c)[d].e", "(a + b) * -c", "[a, [b]][0]",
      "()", "[]", "(a,)", "f(a,)", "x is None", "x is not None", "a not in b", "a in b", "not not a",
      "a < b <= c == d != e >= f > g", "a // b ** -c", "None.x", "\"a'b\"", "'a\"b'", "a and not b or c",
      "f(not a)", "x[not a]", "True == False", "0", "10 if x else 0",
      // Refused or read otherwise by Python: the shortcut must not accept these.
      "a == not b", "a + not b", "-not a", "a if b", "a else b", "a if b if c else d else e", "x[]", "f(a=1)",
      "f(*a)", "f(**a)", "1if x else y", "1.5", "1e5", "1_000", "0x1f", "01", "1 .real", "1(2)", "(a:b)", "[a:b]",
      "f(a:b)", "x[a:b:c:d]", "x[a:=b]", "(a := b)", "a, b", "(,)", "f(,)", "x[,]", "(a,,)", "x[-:]", "x[a: -, b]",
      "a <> b", "a << b", "a | b", "a @ b", "a = b", "a += b", "a -> b", "a ! b", "a is not in b", "a not b",
      "'a' 'b'", "f'a'", "b'a'", "'a\\\\'", "x for x in y", "lambda: x", "await x", "a if b else c,", "'é'",
      "é", "a\n+ b", "a # c", "(a", "a)", "a]", "[a)", "f(a]", "x[a if b:c]", "...", "a.1", "a.if", "a .b",
      "x[(a:b)]", "x[[a:b]]", "not", "a not", "a is", "-", "(-)", "(not)", "a b", "a if b else", "{a}", "{}"};
  for (const char* text : written) expect_same_as_full_read(text, shortcuts, read_simple_expression);
  // Says only how many texts were taken, not which, so the loop below names five common shapes
  // that must not fall back to the full read.
  EXPECT_GE(shortcuts, 38u);
  for (const char* text : {"form.name.value or ''", "'odd' if loop.index % 2 else 'even'", "item.summary[:120]",
                           "x is not None", "(a + b) * -c"})
    EXPECT_TRUE(read_simple_expression(text).has_value()) << text;

  // Generated: random runs of tokens, most of them not Python, so that
  // every way the reader can accept is tried against the parser.
  const std::vector<std::string> tokens = {
      "a", "b_2", "match", "None", "True", "0", "7", "'s'", "\"t\"", "(", ")", "[", "]", ",", ":", ".c", ".if",
      "+", "-", "*", "**", "/", "//", "%", "<", "<=", "==", "!=", "=", "not", "and", "or", "in", "is", "if",
      "else", "for", "lambda", "()", "[0]", "[:]", ":=", "@", "<<", "|", "~", "#"};
  const std::vector<std::string> pads = {"", " ", "\t"};
  std::mt19937 random(29);
  size_t generated = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 9);
    // With an empty pad neighbouring tokens run together: `0` and `7` become `07`, `a` and `b_2`
    // become `ab_2`. This tries token borders that the list itself does not contain.
    for (int k = 0; k < count; ++k) text += tokens[random() % tokens.size()] + pads[random() % pads.size()];
    const size_t before = shortcuts;
    expect_same_as_full_read(text, shortcuts, read_simple_expression);
    // Counts the random texts apart from the written ones, so the bound below cannot be met with
    // the help of the latter.
    generated += shortcuts - before;
  }
  EXPECT_GE(generated, 2000u);
}

// Expressions of the Python library: the values of returns, conditions and
// simple assignments of a sample of its files.
TEST(SimpleExpression, LibraryExpressionsAgreeWithTheFullRead) {
  const std::optional<std::string> root = tolvo_test::python_library_root();
  if (!root) GTEST_SKIP() << "no Python library to read";
  std::vector<std::filesystem::path> files;
  // Without the skip option a directory that may not be read would throw and end the test.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           *root, std::filesystem::directory_options::skip_permission_denied))
    if (entry.is_regular_file() && entry.path().extension() == ".py") files.push_back(entry.path());
  // Directory iteration has no specified order; sorting makes every `step`-th file the same one on
  // each run over the same library.
  std::sort(files.begin(), files.end());
  const unsigned long step = tolvo_test::oracle_step(10);
  size_t texts = 0, shortcuts = 0;
  for (size_t i = 0; i < files.size(); i += step) {
    std::ifstream in(files[i], std::ios::binary);
    std::string line;
    // Works on single lines without parsing Python, so an expression that continues on the next
    // line is cut off. Such fragments are still useful input, since the helper accepts a text the
    // shortcut declines.
    while (std::getline(in, line)) {
      const size_t first = line.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      // `code` and `value` are views into `line` and hold only until the next `getline`, so the
      // text is copied into a string before it is checked.
      std::string_view code = std::string_view(line).substr(first);
      std::string_view value;
      for (std::string_view head : {"return ", "if ", "elif ", "while "})
        if (code.starts_with(head)) value = code.substr(head.size());
      // Drops the colon that ends a condition: `while n > 0:` leaves `n > 0`.
      if (value.ends_with(':')) value.remove_suffix(1);
      // Tried only when no keyword matched. The text after the first ` = ` is taken, 3 being the
      // length of that separator: `total = a + b` gives `a + b`, and `a = b = c` gives `b = c`,
      // which is no expression.
      if (value.empty())
        if (const size_t equals = code.find(" = "); equals != std::string_view::npos)
          value = code.substr(equals + 3);
      if (value.empty()) continue;
      ++texts;
      expect_same_as_full_read(std::string(value), shortcuts, read_simple_expression);
    }
  }
  // These bounds catch a library or sample too small to show anything, and a shortcut that has
  // stopped taking ordinary code.
  EXPECT_GT(texts, 5000u);
  EXPECT_GT(shortcuts, 1000u);
  std::cout << shortcuts << " of " << texts << " library expressions read by the shortcut\n";
}

// The helper would let the chain reader accept more than chains as long as the results agreed.
// This fixes its limits: calls, subscripts, operators, brackets, strings, comments, inner line
// ends and a lone `None` must all be declined.
TEST(NameChain, OtherTextsTakeTheFullWay) {
  for (const char* text : {"a(b)", "a[0]", "a + b", "a # c", "(a)", "a\nb", "a.b()", "'a'", "x :=1", "None"})
    EXPECT_FALSE(read_name_chain(text).has_value()) << text;
}

}  // namespace
