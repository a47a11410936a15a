// The shortcuts for expressions that are one name or attribute chain, or a
// name with simple calls and subscripts, give exactly what the full read
// through the safe evaluator gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tolvo_template_parser/lang/python_language.h"

namespace {

using namespace tolvo::template_parser;

using Shortcut = std::optional<ParsedExpression> (*)(std::string_view);

// When `shortcut` reads `text`, the full read succeeds with the same result.
void expect_same_as_full_read(const std::string& text, size_t& shortcuts, Shortcut shortcut = read_name_chain) {
  std::optional<ParsedExpression> chain = shortcut(text);
  if (!chain) return;
  ++shortcuts;
  auto full = read_python_expression_in_full(text);
  ASSERT_TRUE(full.has_value()) << text;
  EXPECT_EQ(chain->used_variables, full->used_variables) << text;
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
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string text = pads[random() % pads.size()];
    const int count = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < count; ++k) text += (k ? "." : "") + parts[random() % parts.size()];
    text += pads[random() % pads.size()];
    expect_same_as_full_read(text, shortcuts);
  }
  EXPECT_GE(shortcuts, 1000u);
}

TEST(SimplePostfix, AgreesWithTheFullRead) {
  size_t shortcuts = 0;
  const char* written[] = {"0", " 42 ", "00", "01", "1.5", "1j", "x()", "x ()", "x( )", "x(1)", "x[0]",
                           "x[01]", "x[00]", "x[ 0]", "x['']", "x['a b']", "x['#']", "x['\\ud800']",
                           "x[\"a\"]", "x['a\"']", "x['a", "x[0", "x(", "x.y()[1]['z'].w", "None()",
                           "x.None()", "match['case']", "context()", "f()()", "x[0][0]()", "x.", "x..y()",
                           "\tpost.title.upper()\t", "x[0] y", "x[0]\n", "é()", "x['é']", "x[-1]"};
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
    const int count = static_cast<int>(random() % 4);
    for (int k = 0; k < count; ++k) text += links[random() % links.size()];
    text += pads[random() % pads.size()];
    expect_same_as_full_read(text, shortcuts, read_simple_postfix);
  }
  EXPECT_GE(shortcuts, 800u);
}

TEST(NameChain, OtherTextsTakeTheFullWay) {
  for (const char* text : {"a(b)", "a[0]", "a + b", "a # c", "(a)", "a\nb", "a.b()", "'a'", "x :=1", "None"})
    EXPECT_FALSE(read_name_chain(text).has_value()) << text;
}

}  // namespace
