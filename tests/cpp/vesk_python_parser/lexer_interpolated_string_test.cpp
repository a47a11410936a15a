// f-strings and t-strings: literal text, replacement fields, format
// specifiers, nesting and the errors of unterminated strings.
#include <gtest/gtest.h>

#include "lex_helpers.h"

namespace {

using Case = vesk::testing::LexCase;
using vesk::testing::expect_lexes;
using vesk::testing::kinds;
using vesk::testing::lex_all;

// Each row spells out the full token stream, so ranges and flags are checked along with kinds. A
// string is not one token: it gives a start token, then literal text and fields in source order,
// then an end token. The text and end tokens repeat the flags of their start token, while the
// tokens inside a field carry none of them. Single quotes have no flag of their own, which is why
// f'...' shows just F_STRING.
TEST(LexerInterpolatedString, LiteralTextAndFields) {
  // Ranges are half-open offsets into the source. In f"a{b}c" the opener takes 0..2, a is 2..3,
  // the field spans 3..6, c is 6..7 and the closing quote 7..8. Empty text gives no middle token,
  // so t"{x}" goes straight from its start to Lbrace, and f'''''' from start to end. Doubled
  // braces do not split the text: {{x}} is one middle token, 2..7, with both characters of each
  // pair still in its range. In the dictionary row the colon at 6 sits inside a nested brace, so
  // it starts no format specifier and the 2 after it is an Int.
  const Case cases[] = {
      {"f\"a{b}c\"",
       "FStringStart 0..2 [DOUBLE_QUOTES | F_STRING], FStringMiddle 2..3 [DOUBLE_QUOTES | F_STRING], Lbrace 3..4, "
       "Name 4..5, Rbrace 5..6, FStringMiddle 6..7 [DOUBLE_QUOTES | F_STRING], FStringEnd 7..8 [DOUBLE_QUOTES | "
       "F_STRING], Newline 8..8, EndOfFile 8..8"},
      {"t\"{x}\"",
       "TStringStart 0..2 [DOUBLE_QUOTES | T_STRING], Lbrace 2..3, Name 3..4, Rbrace 4..5, TStringEnd 5..6 "
       "[DOUBLE_QUOTES | T_STRING], Newline 6..6, EndOfFile 6..6"},
      // Doubled braces are literal text.
      {"f'{{x}}'", "FStringStart 0..2 [F_STRING], FStringMiddle 2..7 [F_STRING], FStringEnd 7..8 [F_STRING], "
                   "Newline 8..8, EndOfFile 8..8"},
      {"f''''''", "FStringStart 0..4 [TRIPLE_QUOTED_STRING | F_STRING], FStringEnd 4..7 [TRIPLE_QUOTED_STRING | "
                  "F_STRING], Newline 7..7, EndOfFile 7..7"},
      // A named escape keeps its braces; a raw string has no named escapes.
      {"f'\\N{DIGIT ONE}'", "FStringStart 0..2 [F_STRING], FStringMiddle 2..15 [F_STRING], FStringEnd 15..16 "
                            "[F_STRING], Newline 16..16, EndOfFile 16..16"},
      {"rf'\\N{x}'",
       "FStringStart 0..3 [F_STRING | RAW_STRING_LOWERCASE], FStringMiddle 3..5 [F_STRING | RAW_STRING_LOWERCASE], "
       "Lbrace 5..6, Name 6..7, Rbrace 7..8, FStringEnd 8..9 [F_STRING | RAW_STRING_LOWERCASE], Newline 9..9, "
       "EndOfFile 9..9"},
      // A backslash before a brace leaves the brace to open a field.
      {"f'\\{x}'", "FStringStart 0..2 [F_STRING], FStringMiddle 2..3 [F_STRING], Lbrace 3..4, Name 4..5, "
                   "Rbrace 5..6, FStringEnd 6..7 [F_STRING], Newline 7..7, EndOfFile 7..7"},
      {"f'\\''", "FStringStart 0..2 [F_STRING], FStringMiddle 2..4 [F_STRING], FStringEnd 4..5 [F_STRING], "
                 "Newline 5..5, EndOfFile 5..5"},
      {"f'''a'b''c\n'''",
       "FStringStart 0..4 [TRIPLE_QUOTED_STRING | F_STRING], FStringMiddle 4..11 [TRIPLE_QUOTED_STRING | F_STRING], "
       "FStringEnd 11..14 [TRIPLE_QUOTED_STRING | F_STRING], Newline 14..14, EndOfFile 14..14"},
      // Inside a field, line breaks are non-logical and strings may nest.
      {"f'''{\nx}'''",
       "FStringStart 0..4 [TRIPLE_QUOTED_STRING | F_STRING], Lbrace 4..5, NonLogicalNewline 5..6, Name 6..7, "
       "Rbrace 7..8, FStringEnd 8..11 [TRIPLE_QUOTED_STRING | F_STRING], Newline 11..11, EndOfFile 11..11"},
      {"f\"{\"a\"}\"",
       "FStringStart 0..2 [DOUBLE_QUOTES | F_STRING], Lbrace 2..3, String 3..6 [DOUBLE_QUOTES], Rbrace 6..7, "
       "FStringEnd 7..8 [DOUBLE_QUOTES | F_STRING], Newline 8..8, EndOfFile 8..8"},
      {"f'{f\"{x}\"}'",
       "FStringStart 0..2 [F_STRING], Lbrace 2..3, FStringStart 3..5 [DOUBLE_QUOTES | F_STRING], Lbrace 5..6, "
       "Name 6..7, Rbrace 7..8, FStringEnd 8..9 [DOUBLE_QUOTES | F_STRING], Rbrace 9..10, FStringEnd 10..11 "
       "[F_STRING], Newline 11..11, EndOfFile 11..11"},
      {"f'{ {1: 2}[1] }'",
       "FStringStart 0..2 [F_STRING], Lbrace 2..3, Lbrace 4..5, Int 5..6, Colon 6..7, Int 8..9, Rbrace 9..10, "
       "Lsqb 10..11, Int 11..12, Rsqb 12..13, Rbrace 14..15, FStringEnd 15..16 [F_STRING], Newline 16..16, "
       "EndOfFile 16..16"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

// Whether a colon starts a format specifier depends on the nesting where it stands. Directly in a
// field it does, and what follows is lexed as literal text until a brace; inside a further bracket
// the usual operator rules apply. The rows come in near pairs that differ by this nesting or by
// one character, so keep both halves when editing them.
TEST(LexerInterpolatedString, ConversionsAndFormatSpecifiers) {
  // In f'{x:=10}' the colon is a token of its own, 4..5, and =10 is text, 5..8. With parentheses,
  // f'{(x:=10)}' has ColonEqual at 5..7 and an Int at 7..9. For the lambda the text is 12..14
  // because it includes the blank before the 1. After a nested field closes, the lexer returns to
  // the specifier: in f'{x:{w}.{p}}' the dot at 8..9 is text again, and the last Rbrace, 12..13,
  // closes the outer field. Likewise != stays one NotEqual token, 4..6, whereas =! splits into
  // Equal and Exclamation so that a conversion can follow.
  const Case cases[] = {
      {"f'{x:>10}'", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Colon 4..5, FStringMiddle 5..8 "
                     "[F_STRING], Rbrace 8..9, FStringEnd 9..10 [F_STRING], Newline 10..10, EndOfFile 10..10"},
      {"f'{x:=10}'", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Colon 4..5, FStringMiddle 5..8 "
                     "[F_STRING], Rbrace 8..9, FStringEnd 9..10 [F_STRING], Newline 10..10, EndOfFile 10..10"},
      {"f'{(x:=10)}'", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Lpar 3..4, Name 4..5, ColonEqual 5..7, "
                       "Int 7..9, Rpar 9..10, Rbrace 10..11, FStringEnd 11..12 [F_STRING], Newline 12..12, "
                       "EndOfFile 12..12"},
      // The colon of a lambda directly in a field opens a specifier.
      {"f'{lambda x: 1}'",
       "FStringStart 0..2 [F_STRING], Lbrace 2..3, Lambda 3..9, Name 10..11, Colon 11..12, FStringMiddle 12..14 "
       "[F_STRING], Rbrace 14..15, FStringEnd 15..16 [F_STRING], Newline 16..16, EndOfFile 16..16"},
      {"f'{x:{w}.{p}}'",
       "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Colon 4..5, Lbrace 5..6, Name 6..7, Rbrace 7..8, "
       "FStringMiddle 8..9 [F_STRING], Lbrace 9..10, Name 10..11, Rbrace 11..12, Rbrace 12..13, FStringEnd 13..14 "
       "[F_STRING], Newline 14..14, EndOfFile 14..14"},
      // A specifier inside a specifier's field, and text after the field.
      {"f'{x:{y:3}}z'",
       "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Colon 4..5, Lbrace 5..6, Name 6..7, Colon 7..8, "
       "FStringMiddle 8..9 [F_STRING], Rbrace 9..10, Rbrace 10..11, FStringMiddle 11..12 [F_STRING], FStringEnd "
       "12..13 [F_STRING], Newline 13..13, EndOfFile 13..13"},
      // In a specifier `{{` opens a field rather than standing for a brace.
      {"f'{x:{{y}}}'",
       "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Colon 4..5, Lbrace 5..6, Lbrace 6..7, Name 7..8, "
       "Rbrace 8..9, Rbrace 9..10, Rbrace 10..11, FStringEnd 11..12 [F_STRING], Newline 12..12, EndOfFile 12..12"},
      {"f'{x!r:^{w}}'", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Exclamation 4..5, Name 5..6, "
                        "Colon 6..7, FStringMiddle 7..8 [F_STRING], Lbrace 8..9, Name 9..10, Rbrace 10..11, "
                        "Rbrace 11..12, FStringEnd 12..13 [F_STRING], Newline 13..13, EndOfFile 13..13"},
      {"f'{x=!s}'", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Equal 4..5, Exclamation 5..6, "
                    "Name 6..7, Rbrace 7..8, FStringEnd 8..9 [F_STRING], Newline 9..9, EndOfFile 9..9"},
      {"f'{a!=b}'", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, NotEqual 4..6, Name 6..7, "
                    "Rbrace 7..8, FStringEnd 8..9 [F_STRING], Newline 9..9, EndOfFile 9..9"},
      // In a triple-quoted string a line break in a specifier is its text.
      {"f'''{x:a\n}'''",
       "FStringStart 0..4 [TRIPLE_QUOTED_STRING | F_STRING], Lbrace 4..5, Name 5..6, Colon 6..7, FStringMiddle 7..9 "
       "[TRIPLE_QUOTED_STRING | F_STRING], Rbrace 9..10, FStringEnd 10..13 [TRIPLE_QUOTED_STRING | F_STRING], "
       "Newline 13..13, EndOfFile 13..13"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

// Lexing goes on after each error, so the rows check both the reported range and the tokens that
// come after it. An unterminated string has no FStringEnd or TStringEnd token, and a consumer
// cannot count on start and end tokens being paired.
TEST(LexerInterpolatedString, Errors) {
  // A lone closing brace becomes an Unknown token and the string continues: in t'a}b' the text
  // resumes at 4..5 and the end token still appears. For a string cut off in its text, the error
  // covers that text, as 2..4 for ab; cut off at the end of the source with no text or inside a
  // field, it is an empty range there. The break in f'{x:a\nb gives a Newline, not a
  // NonLogicalNewline, so the open field no longer counts as nesting, and no second error follows.
  // When several strings are open at the end, the innermost is reported first.
  const Case cases[] = {
      {"f'}'", "FStringStart 0..2 [F_STRING], Unknown 2..3, FStringEnd 3..4 [F_STRING], Newline 4..4, EndOfFile 4..4",
       "2..3 f-string: single `}` is not allowed"},
      {"t'a}b'", "TStringStart 0..2 [T_STRING], TStringMiddle 2..3 [T_STRING], Unknown 3..4, TStringMiddle 4..5 "
                 "[T_STRING], TStringEnd 5..6 [T_STRING], Newline 6..6, EndOfFile 6..6",
       "3..4 t-string: single `}` is not allowed"},
      // A line break ends a single-quoted string and is lexed as usual.
      {"f'ab\nx", "FStringStart 0..2 [F_STRING], FStringMiddle 2..4 [F_STRING], Newline 4..5, Name 5..6, "
                  "Newline 6..6, EndOfFile 6..6",
       "2..4 f-string: unterminated string"},
      {"(f'ab\nx)", "Lpar 0..1, FStringStart 1..3 [F_STRING], FStringMiddle 3..5 [F_STRING], NonLogicalNewline 5..6, "
                    "Name 6..7, Rpar 7..8, Newline 8..8, EndOfFile 8..8",
       "3..5 f-string: unterminated string"},
      {"f'{x:a\nb", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, Colon 4..5, FStringMiddle 5..6 [F_STRING], "
                    "Newline 6..7, Name 7..8, Newline 8..8, EndOfFile 8..8",
       "5..6 f-string: newlines are not allowed in format specifiers when using single quotes"},
      {"f'''a\nb", "FStringStart 0..4 [TRIPLE_QUOTED_STRING | F_STRING], FStringMiddle 4..7 [TRIPLE_QUOTED_STRING | "
                   "F_STRING], Newline 7..7, EndOfFile 7..7",
       "4..7 f-string: unterminated triple-quoted string"},
      {"f'", "FStringStart 0..2 [F_STRING], Newline 2..2, EndOfFile 2..2", "2..2 f-string: unterminated string"},
      // The end of the source inside a field closes every open string.
      {"f'{t'{x", "FStringStart 0..2 [F_STRING], Lbrace 2..3, TStringStart 3..5 [T_STRING], Lbrace 5..6, Name 6..7, "
                  "Newline 7..7, EndOfFile 7..7",
       "7..7 t-string: unterminated string; 7..7 f-string: unterminated string"},
      {"f'{(x", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Lpar 3..4, Name 4..5, Newline 5..5, EndOfFile 5..5",
       "5..5 f-string: unterminated string"},
      // A closing quote inside a field is a plain string that stays open.
      {"f'{x'", "FStringStart 0..2 [F_STRING], Lbrace 2..3, Name 3..4, String 4..5 [UNCLOSED_STRING], Newline 5..5, "
                "EndOfFile 5..5",
       "4..5 missing closing quote in string literal; 5..5 f-string: unterminated string"},
  };
  // Errors are compared as one joined text, so their number and order matter too: f'{x' must
  // report the unclosed plain string at 4..5 before the f-string at 5..5.
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerInterpolatedString, ParenthesizedModeKeepsTheOuterBracket) {
  // The string's saved nesting is the mode's one open bracket.
  EXPECT_EQ(kinds(lex_all("f'{x}'\n+ 1", vesk::Mode::ParenthesizedExpression).tokens),
            "FStringStart Lbrace Name Rbrace FStringEnd NonLogicalNewline Plus Int Newline");
}

}  // namespace
