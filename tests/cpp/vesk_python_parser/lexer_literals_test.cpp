// Names and keywords, string prefixes, number literals, plain strings.
#include <gtest/gtest.h>

#include "lex_helpers.h"

namespace {

using Case = vesk::testing::LexCase;
using vesk::PyTokenKind;
using vesk::testing::expect_lexes;
using vesk::testing::lex_all;

// Runs short sources through the lexer and compares the result with an expected dump. The keyword
// test looks at the first token that lex_all returns; the other tests build a table of cases and
// hand each one to expect_lexes. A case holds the source, its tokens as kind, range and flags, and
// for bad input the error text. Ranges are half-open and count UTF-8 bytes. Each dump ends in
// Newline and EndOfFile: a source without a final line break gets an empty Newline at its end,
// such as 12..12 for a source of 12 bytes.
TEST(LexerNames, KeywordsAndSoftKeywords) {
  // `case`, `lazy`, `match` and `type` stand beside the reserved words because the lexer gives
  // them their own kinds too, without looking at what surrounds them.
  const std::pair<std::string_view, PyTokenKind> keywords[] = {
      {"False", PyTokenKind::False},     {"None", PyTokenKind::None},         {"True", PyTokenKind::True},
      {"and", PyTokenKind::And},         {"as", PyTokenKind::As},             {"assert", PyTokenKind::Assert},
      {"async", PyTokenKind::Async},     {"await", PyTokenKind::Await},       {"break", PyTokenKind::Break},
      {"case", PyTokenKind::Case},       {"class", PyTokenKind::Class},       {"continue", PyTokenKind::Continue},
      {"def", PyTokenKind::Def},         {"del", PyTokenKind::Del},           {"elif", PyTokenKind::Elif},
      {"else", PyTokenKind::Else},       {"except", PyTokenKind::Except},     {"finally", PyTokenKind::Finally},
      {"for", PyTokenKind::For},         {"from", PyTokenKind::From},         {"global", PyTokenKind::Global},
      {"if", PyTokenKind::If},           {"import", PyTokenKind::Import},     {"in", PyTokenKind::In},
      {"is", PyTokenKind::Is},           {"lambda", PyTokenKind::Lambda},     {"lazy", PyTokenKind::Lazy},
      {"match", PyTokenKind::Match},     {"nonlocal", PyTokenKind::Nonlocal}, {"not", PyTokenKind::Not},
      {"or", PyTokenKind::Or},           {"pass", PyTokenKind::Pass},         {"raise", PyTokenKind::Raise},
      {"return", PyTokenKind::Return},   {"try", PyTokenKind::Try},           {"type", PyTokenKind::Type},
      {"while", PyTokenKind::While},     {"with", PyTokenKind::With},         {"yield", PyTokenKind::Yield},
  };
  // For `is` the near misses are `iss`, `i`, `is_` and `Is`. XOR with 0x20 flips the case of an
  // ASCII letter, so each keyword must start with one. A keyword added to the table must also have
  // no near miss that is itself a keyword, or the inner loop fails.
  for (const auto& [text, kind] : keywords) {
    const auto lexed = lex_all(text);
    EXPECT_EQ(lexed.tokens[0].kind, kind) << text;
    // The kind alone would not show that the token took the whole word; for `while` the range must
    // be 0..5.
    EXPECT_EQ(lexed.tokens[0].range, vesk::TextRange(0, static_cast<uint32_t>(text.size()))) << text;
    // One letter more, less or in another case is a name.
    for (const std::string& near : {std::string(text) + "s", std::string(text.substr(0, text.size() - 1)), std::string(text) + "_",
                                    std::string(1, static_cast<char>(text[0] ^ 0x20)) + std::string(text.substr(1))})
      EXPECT_EQ(lex_all(near).tokens[0].kind, PyTokenKind::Name) << near;
  }
}

TEST(LexerNames, NamesAndNonAsciiNames) {
  // Offsets are bytes, not characters: two three-byte characters give the name 0..6, which puts
  // `=` at 7 after the space. The joiner takes three bytes, so its name is 1 + 3 + 1 long, 5..10.
  // A character that fits nowhere becomes one Unknown token over all its bytes (1..4 for the euro
  // sign), never a part of it.
  const Case cases[] = {
      {"_x1 __init__", "Name 0..3, Name 4..12, Newline 12..12, EndOfFile 12..12"},
      // A keyword spelled with one non-ASCII letter is a name.
      {"f\xC3\xB3r", "Name 0..4 [NON_ASCII_NAME], Newline 4..4, EndOfFile 4..4"},
      {"\xE5\x90\x8D\xE5\x89\x8D = 1",
       "Name 0..6 [NON_ASCII_NAME], Equal 7..8, Int 9..10, Newline 10..10, EndOfFile 10..10"},
      // Middle dot and, since Unicode 15.1, the zero-width joiner continue a name.
      {"a\xC2\xB7" "b a\xE2\x80\x8D" "b", "Name 0..4 [NON_ASCII_NAME], Name 5..10 [NON_ASCII_NAME], Newline 10..10, "
                                         "EndOfFile 10..10"},
      // The euro sign continues nothing: the name ends before it.
      {"a\xE2\x82\xAC", "Name 0..1, Unknown 1..4, Newline 4..4, EndOfFile 4..4",
       "1..4 Got unexpected token \xE2\x82\xAC"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerStrings, Prefixes) {
  // The flags keep the case of `r` but not that of the other letters, nor the order: `Rf` and `fR`
  // give the same tokens. An interpolated string's start token covers prefix and quote, and an
  // empty body has no middle token, so `Tr''` is 0..3 followed directly by 3..4. Where the letters
  // form no prefix they become a Name and the quote opens an ordinary string, as in `ub'x'` with
  // 0..2 and 2..5.
  const Case cases[] = {
      {"rb'x'", "String 0..5 [BYTE_STRING | RAW_STRING_LOWERCASE], Newline 5..5, EndOfFile 5..5"},
      {"bR'x'", "String 0..5 [BYTE_STRING | RAW_STRING_UPPERCASE], Newline 5..5, EndOfFile 5..5"},
      {"B\"x\"", "String 0..4 [DOUBLE_QUOTES | BYTE_STRING], Newline 4..4, EndOfFile 4..4"},
      {"U'x' r'x' R'x'",
       "String 0..4 [UNICODE_STRING], String 5..9 [RAW_STRING_LOWERCASE], String 10..14 [RAW_STRING_UPPERCASE], "
       "Newline 14..14, EndOfFile 14..14"},
      {"Rf'x'",
       "FStringStart 0..3 [F_STRING | RAW_STRING_UPPERCASE], FStringMiddle 3..4 [F_STRING | RAW_STRING_UPPERCASE], "
       "FStringEnd 4..5 [F_STRING | RAW_STRING_UPPERCASE], Newline 5..5, EndOfFile 5..5"},
      {"fR'x'",
       "FStringStart 0..3 [F_STRING | RAW_STRING_UPPERCASE], FStringMiddle 3..4 [F_STRING | RAW_STRING_UPPERCASE], "
       "FStringEnd 4..5 [F_STRING | RAW_STRING_UPPERCASE], Newline 5..5, EndOfFile 5..5"},
      {"Tr''", "TStringStart 0..3 [T_STRING | RAW_STRING_LOWERCASE], TStringEnd 3..4 [T_STRING | RAW_STRING_LOWERCASE], "
               "Newline 4..4, EndOfFile 4..4"},
      // No other combination is a prefix.
      {"ub'x'", "Name 0..2, String 2..5, Newline 5..5, EndOfFile 5..5"},
      {"ur'x' fb'x' rr'x'",
       "Name 0..2, String 2..5, Name 6..8, String 8..11, Name 12..14, String 14..17, Newline 17..17, "
       "EndOfFile 17..17"},
      {"br", "Name 0..2, Newline 2..2, EndOfFile 2..2"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerStrings, QuotesEscapesAndUnclosedStrings) {
  // An unclosed single-quoted string stops before the line break, so the Newline token still comes
  // and the next line lexes normally: `'abc` is 0..4 and the break 4..5, or 5..7 for the two bytes
  // of CR LF. An unclosed triple-quoted one runs to the end of the source. In the case with four
  // closing quotes the string takes 3 + 1 + 2 + 1 + 3 = 10 bytes, and the quote left over opens a
  // new, unclosed string at 10..11.
  const Case cases[] = {
      {R"("a\"b" 'it''s')",
       "String 0..6 [DOUBLE_QUOTES], String 7..11, String 11..14, Newline 14..14, EndOfFile 14..14"},
      {R"("a\\")", "String 0..5 [DOUBLE_QUOTES], Newline 5..5, EndOfFile 5..5"},
      // An escaped line break (LF, or CR LF taken together) is content.
      {"'a\\\nb' 'c\\\r\nd'", "String 0..6, String 7..14, Newline 14..14, EndOfFile 14..14"},
      {"'abc\nx", "String 0..4 [UNCLOSED_STRING], Newline 4..5, Name 5..6, Newline 6..6, EndOfFile 6..6",
       "0..4 missing closing quote in string literal"},
      {"b\"abc\r\n", "String 0..5 [DOUBLE_QUOTES | BYTE_STRING | UNCLOSED_STRING], Newline 5..7, EndOfFile 7..7",
       "0..5 missing closing quote in string literal"},
      {"'abc", "String 0..4 [UNCLOSED_STRING], Newline 4..4, EndOfFile 4..4",
       "0..4 missing closing quote in string literal"},
      {"'''a\nb''' \"\"\"\"\"\"",
       "String 0..9 [TRIPLE_QUOTED_STRING], String 10..16 [DOUBLE_QUOTES | TRIPLE_QUOTED_STRING], Newline 16..16, "
       "EndOfFile 16..16"},
      // The escaped quote and the two after it do not end the string.
      {"'''a\\'''", "String 0..8 [TRIPLE_QUOTED_STRING | UNCLOSED_STRING], Newline 8..8, EndOfFile 8..8",
       "0..8 missing closing quote in string literal"},
      {"'''a\\\\'''", "String 0..9 [TRIPLE_QUOTED_STRING], Newline 9..9, EndOfFile 9..9"},
      // A quote followed by fewer than two more is content; the first run
      // of three ends the string.
      {"'''a''b''''", "String 0..10 [TRIPLE_QUOTED_STRING], String 10..11 [UNCLOSED_STRING], Newline 11..11, "
                      "EndOfFile 11..11",
       "10..11 missing closing quote in string literal"},
      {"x = '\xC3\xA9\xE2\x82\xAC'", "Name 0..1, Equal 2..3, String 4..11, Newline 11..11, EndOfFile 11..11"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerNumbers, ValidLiterals) {
  // A leading zero is fine once a point, an exponent or `j` follows, as in `09.5`, `09e1` and
  // `09j`, and also when all digits are zero. An exponent needs a digit: without one the number
  // ends before the `e`, so `1e+` is Int, Name, Plus. Digits are taken greedily within the radix:
  // `0xfor` reads `f` as a hex digit and leaves `or`, and `0b102` splits before the 2.
  const Case cases[] = {
      {".5 5. 1e10 1E+5 1e-5 1.e5", "Float 0..2, Float 3..5, Float 6..10, Float 11..15, Float 16..20, Float 21..25, "
                                    "Newline 25..25, EndOfFile 25..25"},
      {"1_000.000_1 3j 1.5J 1e5j 09.5 09e1 09j",
       "Float 0..11, Complex 12..14, Complex 15..19, Complex 20..24, Float 25..29, Float 30..34, Complex 35..38, "
       "Newline 38..38, EndOfFile 38..38"},
      {"0 00 0_0 0x_1 0XfF 0o17 0B1_0 1_2", "Int 0..1, Int 2..4, Int 5..8, Int 9..13, Int 14..18, Int 19..23, "
                                            "Int 24..29, Int 30..33, Newline 33..33, EndOfFile 33..33"},
      // A digit run takes `_` only before a digit of its radix, and nothing
      // is checked after a number.
      {"1__0", "Int 0..1, Name 1..4, Newline 4..4, EndOfFile 4..4"},
      {"1_", "Int 0..1, Name 1..2, Newline 2..2, EndOfFile 2..2"},
      {"1e+", "Int 0..1, Name 1..2, Plus 2..3, Newline 3..3, EndOfFile 3..3"},
      {"1e", "Int 0..1, Name 1..2, Newline 2..2, EndOfFile 2..2"},
      {"1if", "Int 0..1, If 1..3, Newline 3..3, EndOfFile 3..3"},
      {"0b102 0o78 0xfor", "Int 0..4, Int 4..5, Int 6..9, Int 9..10, Int 11..14, Or 14..16, Newline 16..16, "
                           "EndOfFile 16..16"},
      {"1..2", "Float 0..2, Float 2..4, Newline 4..4, EndOfFile 4..4"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

TEST(LexerNumbers, InvalidLiterals) {
  // A decimal with a forbidden leading zero is one Unknown token over the whole run, underscores
  // included. A radix prefix without a digit covers just its two bytes, and lexing goes on right
  // behind it, so the 2 of `0b2` is an Int of its own. In the last case no token covers 0..2,
  // which shows that token ranges may leave gaps that are not blanks. The messages are compared as
  // text, so their wording matters.
  const Case cases[] = {
      {"0777", "Unknown 0..4, Newline 4..4, EndOfFile 4..4", "0..4 Invalid decimal integer literal"},
      {"00_7", "Unknown 0..4, Newline 4..4, EndOfFile 4..4", "0..4 Invalid decimal integer literal"},
      {"0x", "Unknown 0..2, Newline 2..2, EndOfFile 2..2", "0..2 ParseIntError { kind: Empty }"},
      {"0o_", "Unknown 0..2, Name 2..3, Newline 3..3, EndOfFile 3..3", "0..2 ParseIntError { kind: Empty }"},
      {"0b2", "Unknown 0..2, Int 2..3, Newline 3..3, EndOfFile 3..3", "0..2 ParseIntError { kind: Empty }"},
      // Only the underscore is the token; the digits before it are lost.
      {"1._5", "Unknown 2..3, Int 3..4, Newline 4..4, EndOfFile 4..4", "2..3 Invalid Syntax"},
  };
  for (const Case& c : cases) expect_lexes(c);
}

}  // namespace
