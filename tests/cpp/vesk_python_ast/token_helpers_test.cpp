// Token helpers over small sources: tokens in a range, parentheses around an
// expression, comment and parenthesised ranges, own-line comment indentation.
#include <gtest/gtest.h>

#include "test_support/thread_exit.h"
#include "tree_fixture.h"
#include "vesk_python_trivia/whitespace.h"

namespace {

using namespace vesk;
using vesk::test_support::SourceRanges;
using vesk::test_support::stop_message;

// Tokens of the small sources below: names, parentheses, commas, `=`,
// comments and line breaks (non-logical inside parentheses or on lines
// without code), then the end of file.
PyTokens lex(std::string_view source) {
  PyTokens tokens;
  int depth = 0;
  bool line_has_code = false;
  auto add = [&](PyTokenKind kind, size_t start, size_t end) {
    tokens.push_back({TextRange(static_cast<TextSize>(start), static_cast<TextSize>(end)), {}, kind});
  };
  for (size_t i = 0; i < source.size();) {
    char c = source[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\n') {
      add(depth > 0 || !line_has_code ? PyTokenKind::NonLogicalNewline : PyTokenKind::Newline, i, i + 1);
      line_has_code = false;
      ++i;
    } else if (c == '#') {
      size_t end = source.find('\n', i);
      if (end == std::string_view::npos) end = source.size();
      add(PyTokenKind::Comment, i, end);
      i = end;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t end = i;
      while (end < source.size() && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_')) ++end;
      add(PyTokenKind::Name, i, end);
      line_has_code = true;
      i = end;
    } else {
      PyTokenKind kind = c == '(' ? PyTokenKind::Lpar : c == ')' ? PyTokenKind::Rpar : c == ',' ? PyTokenKind::Comma
                                                                                               : PyTokenKind::Equal;
      depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      add(kind, i, i + 1);
      line_has_code = true;
      ++i;
    }
  }
  add(PyTokenKind::EndOfFile, source.size(), source.size());
  return tokens;
}

TEST(TokensInRange, TakesTheTokensInside) {
  PyTokens tokens = lex("(abc)\n");
  std::span<const PyToken> inside = tokens_in_range(tokens, TextRange(1, 4));
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].kind, PyTokenKind::Name);
  EXPECT_EQ(tokens_in_range(tokens, TextRange(0, 5)).size(), 3u);
  EXPECT_TRUE(tokens_in_range(tokens, TextRange(6, 6)).empty());  // the end-of-file token sits on the boundary
  EXPECT_EQ(stop_message([&] { tokens_in_range(tokens, TextRange(2, 4)); }), "Offset 2 is inside token `Name 1..4`");
  EXPECT_EQ(stop_message([&] { tokens_in_range(tokens, TextRange(1, 3)); }), "Offset 3 is inside token `Name 1..4`");
}

TEST(CollectCommentAndParenRanges, NestedEmptyAndCallParentheses) {
  struct Case {
    std::string_view source;
    std::vector<TextRange> parenthesized;
    std::vector<TextRange> not_parenthesized;
  } cases[] = {
      {"((a))\n", {TextRange(2, 3), TextRange(1, 4)}, {TextRange(0, 5)}},
      {"()\n", {}, {TextRange(1, 1)}},
      {"f(a)\n", {TextRange(2, 3)}, {TextRange(0, 4)}},
      // A comment before the first inner token does not start the range.
      {"(\n    # c\n    a\n)\n", {TextRange(14, 15)}, {TextRange(6, 15)}},
      {"x)\n(y\n", {}, {TextRange(4, 5)}},  // unmatched parentheses insert nothing
      // Six pairs are held in place, seven spill over to the heap.
      {"f(a)(b)(c)(d)(e)(g)\n",
       {TextRange(2, 3), TextRange(5, 6), TextRange(8, 9), TextRange(11, 12), TextRange(14, 15), TextRange(17, 18)},
       {TextRange(0, 19), TextRange(1, 4)}},
      {"((((((((a))))))))\n",
       {TextRange(8, 9), TextRange(7, 10), TextRange(6, 11), TextRange(5, 12), TextRange(4, 13), TextRange(3, 14),
        TextRange(2, 15), TextRange(1, 16)},
       {TextRange(0, 17), TextRange(9, 9)}},
  };
  for (const Case& c : cases) {
    CommentAndParenRanges ranges = collect_comment_and_paren_ranges(lex(c.source));
    EXPECT_EQ(ranges.parenthesized.size(), c.parenthesized.size()) << c.source;
    for (TextRange range : c.parenthesized) EXPECT_TRUE(ranges.parenthesized.contains(range)) << c.source;
    for (TextRange range : c.not_parenthesized) EXPECT_FALSE(ranges.parenthesized.contains(range)) << c.source;
  }
  // The trivia helpers look ranges up in the same set.
  CommentAndParenRanges call = collect_comment_and_paren_ranges(lex("f(a)\n"));
  EXPECT_TRUE(is_parenthesized_range(call.parenthesized, TextRange(2, 3)));
  EXPECT_FALSE(is_parenthesized_range(call.parenthesized, TextRange(1, 4)));

  std::string_view source = "a  # one\n(b,  # two\n c)\n";
  CommentAndParenRanges ranges = collect_comment_and_paren_ranges(lex(source));
  EXPECT_EQ(ranges.comments, (CommentRanges{TextRange(3, 8), TextRange(14, 19)}));
  EXPECT_TRUE(ranges.parenthesized.contains(TextRange(10, 22)));  // `b,  # two\n c`
}

TEST(CollectCommentAndParenRanges, FromAThreadExitHookOnAThreadThatScannedBefore) {
  // In the first round of exit hooks the thread's kept stacks may still be
  // there; in the second they are gone, and the scan works with stacks of
  // its own.
  constexpr std::string_view kSource = "((((((((a)))))))) # c\n";
  for (int round : {1, 2}) {
    size_t found = 0;
    tolvo_test::run_then_at_thread_exit(
        [] { collect_comment_and_paren_ranges(lex("((((((((((((b))))))))))))\n")); },
        [&] { found = collect_comment_and_paren_ranges(lex(kSource)).parenthesized.size(); }, round);
    EXPECT_EQ(found, 8u) << "round " << round;
  }
}

std::vector<TextRange> all_parentheses(ParenthesesAroundExpr it) {
  std::vector<TextRange> ranges;
  while (auto range = it.next()) ranges.push_back(*range);
  return ranges;
}

TEST(ParenthesesAroundExpr, InnermostFirstAndNeverTheCallsOwn) {
  {
    std::string_view source = "((a))\n";
    SourceRanges s(source);
    PyTokens tokens = lex(source);
    PyExpr a = s.name("a");
    StmtExpr stmt{.range = s.at("((a))"), .value = s.name("a")};
    EXPECT_EQ(all_parentheses(parentheses_around_expr(a, NodeRef(stmt), tokens)),
              (std::vector<TextRange>{TextRange(1, 4), TextRange(0, 5)}));
    EXPECT_EQ(all_parentheses(parentheses_around_expr(a, NodeRef(), tokens)),
              (std::vector<TextRange>{TextRange(1, 4), TextRange(0, 5)}));
  }
  {
    std::string_view source = "f(a)\n";
    SourceRanges s(source);
    Arguments arguments{.range = s.at("(a)")};
    EXPECT_TRUE(all_parentheses(parentheses_around_expr(s.name("a"), NodeRef(arguments), lex(source))).empty());
  }
  {
    std::string_view source = "f((a))\n";
    SourceRanges s(source);
    Arguments arguments{.range = s.at("((a))")};
    EXPECT_EQ(all_parentheses(parentheses_around_expr(s.name("a"), NodeRef(arguments), lex(source))),
              std::vector<TextRange>{TextRange(2, 5)});
  }
  {
    // Comments and non-logical line breaks between the parentheses are skipped.
    std::string_view source = "(  # c\n  a\n)\n";
    SourceRanges s(source);
    EXPECT_EQ(all_parentheses(parentheses_around_expr(s.name("a"), NodeRef(), lex(source))),
              std::vector<TextRange>{TextRange(0, 12)});
  }
  {
    std::string_view source = "(a) = (b)\n";
    PyExpr inside_a_token = ExprName{.range = TextRange(1, 2), .id = Name("a")};
    StmtPass short_parent{.range = TextRange(0, 1)};
    EXPECT_EQ(stop_message([&] { parentheses_around_expr(inside_a_token, NodeRef(short_parent), lex(source)); }),
              "assertion failed: start.raw <= end.raw");
  }
}

TEST(MinOwnLineCommentIndentation, SmallestIndentOfOwnLineComments) {
  struct Case {
    std::string_view source;
    uint32_t expected;
  } cases[] = {
      {"x = 1\n    # four\n  # two\ny = 2\n", 2},
      {"x = 1\n  # two\n\t# one tab\ny = 2\n", 1},
      {"x = 1  # trailing\ny = 2  # trailing\nz\n", 0},
      {"x = 1\r\n   # three\r\ny\n", 3},
      // A string ends the scan: what follows is not read as a comment.
      {"x = 1\n'#'\n  # two\nz\n", 0},
      {"x = 1\n", 0},
  };
  for (const Case& c : cases) {
    // The node is the first statement (`x = 1`); the offset is the start of
    // the last line's code.
    StmtPass node{.range = TextRange(0, 5)};
    std::string_view source = c.source;
    size_t last_line = source.rfind('\n', source.size() - 2);
    TextSize offset = static_cast<TextSize>(last_line == std::string_view::npos ? source.size() : last_line + 1);
    EXPECT_EQ(min_own_line_comment_indentation(NodeRef(node), offset, source), c.expected) << source;
  }
  StmtPass node{.range = TextRange(0, 5)};
  EXPECT_EQ(stop_message([&] { min_own_line_comment_indentation(NodeRef(node), 3, "x = 1\ny\n"); }),
            "assertion failed: start.raw <= end.raw");
}

}  // namespace
