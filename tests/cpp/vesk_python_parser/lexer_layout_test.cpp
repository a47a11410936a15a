// The lexer core: logical lines, indentation, blanks and continuations,
// comments, operators, IPython escapes and the end of the source.
#include <gtest/gtest.h>

#include "lex_helpers.h"

namespace {

using vesk::Mode;
using vesk::testing::describe;
using vesk::testing::kinds;
using vesk::testing::lex_all;

using Case = vesk::testing::LexCase;
using vesk::testing::expect_lexes;

TEST(LexerLayout, LogicalLinesAndIndentation) {
  const Case cases[] = {
      {"", "EndOfFile 0..0"},
      {"if x:\n\tpass\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..7, Pass 7..11, Newline 11..12, Dedent 12..12, "
       "EndOfFile 12..12"},
      // No final line break: the logical line still ends, then the dedents.
      {"if a:\n b",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..7, Name 7..8, Newline 8..8, Dedent 8..8, "
       "EndOfFile 8..8"},
      {"x = (1,\n2)\n",
       "Name 0..1, Equal 2..3, Lpar 4..5, Int 5..6, Comma 6..7, NonLogicalNewline 7..8, Int 8..9, Rpar 9..10, "
       "Newline 10..11, EndOfFile 11..11"},
      // A comment-only line gives no indent.
      {"a = 1\n  # c\nb\n",
       "Name 0..1, Equal 2..3, Int 4..5, Newline 5..6, Comment 8..11, NonLogicalNewline 11..12, Name 12..13, "
       "Newline 13..14, EndOfFile 14..14"},
      {"a\n\n   \nb\n",
       "Name 0..1, Newline 1..2, NonLogicalNewline 2..3, NonLogicalNewline 6..7, Name 7..8, Newline 8..9, "
       "EndOfFile 9..9"},
      {"# c", "Comment 0..3, EndOfFile 3..3"},
      // Two levels closed by one line: one Dedent per level.
      {"if a:\n    if b:\n        c\nd\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..10, If 10..12, Name 13..14, Colon 14..15, "
       "Newline 15..16, Indent 16..24, Name 24..25, Newline 25..26, Dedent 26..26, Dedent 26..26, Name 26..27, "
       "Newline 27..28, EndOfFile 28..28"},
      // A dedent to a level never pushed (0, 4, 8, then 6): no Dedent for 8.
      {"if a:\n    if b:\n        c\n      d\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..10, If 10..12, Name 13..14, Colon 14..15, "
       "Newline 15..16, Indent 16..24, Name 24..25, Newline 25..26, Unknown 26..32, Name 32..33, Newline 33..34, "
       "Dedent 34..34, EndOfFile 34..34",
       "26..32 unindent does not match any outer indentation level"},
      // After a tab (column 2, character 1): three spaces are deeper ...
      {"if a:\n\tb\n   c\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..7, Name 7..8, Newline 8..9, Indent 9..12, "
       "Name 12..13, Newline 13..14, Dedent 14..14, Dedent 14..14, EndOfFile 14..14"},
      // ... and two spaces compare inconsistently.
      {"if a:\n\tb\n  c\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..7, Name 7..8, Newline 8..9, Unknown 9..11, "
       "Name 11..12, Newline 12..13, Dedent 13..13, EndOfFile 13..13",
       "9..11 unindent does not match any outer indentation level"},
      // A tab after a space moves to the next multiple of 2: " \t" is column 2.
      {"if a:\n \tb\n\tc\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..8, Name 8..9, Newline 9..10, Unknown 10..11, "
       "Name 11..12, Newline 12..13, Dedent 13..13, EndOfFile 13..13",
       "10..11 unindent does not match any outer indentation level"},
      // A form feed resets the count.
      {"if a:\n  \f  b\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..11, Name 11..12, Newline 12..13, Dedent 13..13, "
       "EndOfFile 13..13"},
      {"a\r\nb\rc",
       "Name 0..1, Newline 1..3, Name 3..4, Newline 4..5, Name 5..6, Newline 6..6, EndOfFile 6..6"},
      {"\xEF\xBB\xBFx", "Name 3..4, Newline 4..4, EndOfFile 4..4"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerLayout, ContinuationsAndEndOfSource) {
  const Case cases[] = {
      {"x = 1 + \\\n  2\n",
       "Name 0..1, Equal 2..3, Int 4..5, Plus 6..7, Int 12..13, Newline 13..14, EndOfFile 14..14"},
      {"x = \\", "Name 0..1, Equal 2..3, Unknown 4..5, Newline 5..5, EndOfFile 5..5",
       "4..5 Expected a newline after line continuation character"},
      {"x \\ y\n", "Name 0..1, Unknown 2..3, Name 4..5, Newline 5..6, EndOfFile 6..6",
       "2..3 Expected a newline after line continuation character"},
      {"x = \\\n", "Name 0..1, Equal 2..3, Unknown 3..6, Newline 6..6, EndOfFile 6..6",
       "3..6 unexpected EOF while parsing"},
      // In the indentation: counted blanks stop at a continuation ...
      {"if a:\n  \\\n  b\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..12, Name 12..13, Newline 13..14, Dedent 14..14, "
       "EndOfFile 14..14"},
      // ... unless none were counted before it.
      {"\\\n  x\n", "Indent 0..4, Name 4..5, Newline 5..6, Dedent 6..6, EndOfFile 6..6"},
      {"  \\\n", "Unknown 0..4, EndOfFile 4..4", "0..4 unexpected EOF while parsing"},
      {"(", "Lpar 0..1, Unknown 1..1, Newline 1..1, EndOfFile 1..1", "1..1 unexpected EOF while parsing"},
      {"a", "Name 0..1, Newline 1..1, EndOfFile 1..1", "", Mode::ParenthesizedExpression},
      {"a +\nb", "Name 0..1, Plus 2..3, NonLogicalNewline 3..4, Name 4..5, Newline 5..5, EndOfFile 5..5", "",
       Mode::ParenthesizedExpression},
      {"(a", "Lpar 0..1, Name 1..2, Unknown 2..2, Newline 2..2, EndOfFile 2..2", "2..2 unexpected EOF while parsing",
       Mode::ParenthesizedExpression},
      // Closing brackets never take the nesting below 0.
      {")\n(\n", "Rpar 0..1, Newline 1..2, Lpar 2..3, NonLogicalNewline 3..4, Unknown 4..4, Newline 4..4, "
                 "EndOfFile 4..4",
       "4..4 unexpected EOF while parsing"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerLayout, UnexpectedCharacters) {
  const Case cases[] = {
      // An ASCII character that starts no token ends the line's first part.
      {"$\n", "Unknown 0..1, Newline 1..2, EndOfFile 2..2", "0..1 Got unexpected token $"},
      {"x`", "Name 0..1, Unknown 1..2, Newline 2..2, EndOfFile 2..2", "1..2 Got unexpected token `"},
      {"?", "Unknown 0..1, Newline 1..1, EndOfFile 1..1", "0..1 Got unexpected token ?"},
      // A non-ASCII character leaves the state alone: the line stays blank.
      {"\xE2\x82\xAC\n", "Unknown 0..3, NonLogicalNewline 3..4, EndOfFile 4..4",
       "0..3 Got unexpected token \xE2\x82\xAC"},
      {"\xCC\x81x", "Unknown 0..2, Name 2..3, Newline 3..3, EndOfFile 3..3", "0..2 Got unexpected token \xCC\x81"},
      // A byte that is not UTF-8 is one unexpected U+FFFD.
      {"a\xFF", "Name 0..1, Unknown 1..2, Newline 2..2, EndOfFile 2..2", "1..2 Got unexpected token \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) expect_lexes(c);

  // NUL is reported with its own character.
  const vesk::testing::Lexed nul = lex_all(std::string_view("\0", 1));
  EXPECT_EQ(describe(nul.tokens), "Unknown 0..1, Newline 1..1, EndOfFile 1..1");
  ASSERT_EQ(nul.errors.size(), 1u);
  EXPECT_EQ(nul.errors[0].kind, vesk::LexErrorKind::unexpected_token(0));
}

TEST(LexerLayout, OperatorsTakeTheLongestMatch) {
  EXPECT_EQ(kinds(lex_all("a += b -= c *= d /= e //= f %= g @= h &= i |= j ^= k >>= l <<= m **= n :=").tokens),
            "Name PlusEqual Name MinusEqual Name StarEqual Name SlashEqual Name DoubleSlashEqual Name PercentEqual "
            "Name AtEqual Name AmperEqual Name VbarEqual Name CircumflexEqual Name RightShiftEqual Name "
            "LeftShiftEqual Name DoubleStarEqual Name ColonEqual Newline");
  EXPECT_EQ(kinds(lex_all("-> ... . .. : == != <= >= < > << >> ** // ~ ^ | & @ % , ; + - * / = !").tokens),
            "Rarrow Ellipsis Dot Dot Dot Colon EqEqual NotEqual LessEqual GreaterEqual Less Greater LeftShift "
            "RightShift DoubleStar DoubleSlash Tilde CircumFlex Vbar Amper At Percent Comma Semi Plus Minus Star "
            "Slash Equal Exclamation Newline");
  EXPECT_EQ(kinds(lex_all("([{}])").tokens), "Lpar Lsqb Lbrace Rbrace Rsqb Rpar Newline");
  // `==` does not count as an `=`: only `Equal` leads to the AfterEqual state.
  EXPECT_EQ(kinds(lex_all("x == !y", Mode::Ipython).tokens), "Name EqEqual Exclamation Name Newline");
}

TEST(LexerLayout, IpythonEscapeCommands) {
  const Case cases[] = {
      {"!ls -l\n", "IpyEscapeCommand 0..6, Newline 6..7, EndOfFile 7..7", "", Mode::Ipython},
      {"x = !ls", "Name 0..1, Equal 2..3, IpyEscapeCommand 4..7, Newline 7..7, EndOfFile 7..7", "", Mode::Ipython},
      {"x = %time f()\n", "Name 0..1, Equal 2..3, IpyEscapeCommand 4..13, Newline 13..14, EndOfFile 14..14", "",
       Mode::Ipython},
      {"f(!x)", "Name 0..1, Lpar 1..2, Exclamation 2..3, Name 3..4, Rpar 4..5, Newline 5..5, EndOfFile 5..5", "",
       Mode::Ipython},
      // An escaped line break continues the command.
      {"%%timeit x\\\n y\nz", "IpyEscapeCommand 0..14, Newline 14..15, Name 15..16, Newline 16..16, EndOfFile 16..16",
       "", Mode::Ipython},
      {"?x\nx?\n", "IpyEscapeCommand 0..2, Newline 2..3, Name 3..4, Question 4..5, Newline 5..6, EndOfFile 6..6",
       "", Mode::Ipython},
      {"if a:\n  /f 1\n",
       "If 0..2, Name 3..4, Colon 4..5, Newline 5..6, Indent 6..8, IpyEscapeCommand 8..12, Newline 12..13, "
       "Dedent 13..13, EndOfFile 13..13",
       "", Mode::Ipython},
      // `,` and `;` begin a command only at a line start.
      {",f a\na; b", "IpyEscapeCommand 0..4, Newline 4..5, Name 5..6, Semi 6..7, Name 8..9, Newline 9..9, "
                     "EndOfFile 9..9",
       "", Mode::Ipython},
      // In a module, `!` and `%` are operators.
      {"!ls", "Exclamation 0..1, Name 1..3, Newline 3..3, EndOfFile 3..3"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerLayout, StartsAtAnOffset) {
  const std::string_view source = "\xEF\xBB\xBFx = 1\ny\n";
  vesk::Lexer lexer(source, 9, Mode::Module);
  EXPECT_EQ(lexer.current_kind(), vesk::PyTokenKind::EndOfFile);
  EXPECT_EQ(lexer.current_range(), vesk::TextRange::empty(9));
  EXPECT_EQ(lexer.next_token(), vesk::PyTokenKind::Name);
  EXPECT_EQ(lexer.current_range(), vesk::TextRange(9, 10));

  // The byte-order mark is skipped only at offset 0; elsewhere an offset
  // inside a character stops.
  EXPECT_THROW(vesk::Lexer(source, 1, Mode::Module), vesk::InternalStop);
  EXPECT_THROW(vesk::Lexer(source, 99, Mode::Module), vesk::InternalStop);
}

TEST(LexerLayout, EndOfFileRepeats) {
  vesk::Lexer lexer("if a:\n  b", 0, Mode::Module);
  while (lexer.next_token() != vesk::PyTokenKind::EndOfFile) {
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lexer.next_token(), vesk::PyTokenKind::EndOfFile);
    EXPECT_EQ(lexer.current_range(), vesk::TextRange::empty(9));
  }
  EXPECT_TRUE(lexer.indentations().empty());
}

TEST(LexerLayout, InitialTokenCapacity) {
  EXPECT_EQ(vesk::initial_token_capacity(0), 0u);
  EXPECT_EQ(vesk::initial_token_capacity(1023), 0u);
  EXPECT_EQ(vesk::initial_token_capacity(1024), 128u);
  EXPECT_EQ(vesk::initial_token_capacity(2047), 128u);
  EXPECT_EQ(vesk::initial_token_capacity(2048), 256u);
  EXPECT_EQ(vesk::initial_token_capacity(1u << 20), 1u << 17);
}

}  // namespace
