// What the parser does with the lexer besides asking for tokens: snapshots
// and rewinding, re-lexing an unclosed bracket's line, and the two repairs of
// broken replacement fields.
#include <gtest/gtest.h>

#include "lex_helpers.h"

namespace {

using vesk::Lexer;
using vesk::Mode;
using vesk::PyTokenKind;
using vesk::TextRange;
using vesk::testing::describe;

// Calls `next_token` until the current token is `kind` (which must come).
void advance_to(Lexer& lexer, PyTokenKind kind) {
  for (int i = 0; i < 100 && lexer.current_kind() != kind; ++i) lexer.next_token();
  ASSERT_EQ(lexer.current_kind(), kind);
}

// The rest of the tokens, `EndOfFile` included.
std::string rest(Lexer& lexer) {
  std::vector<vesk::PyToken> tokens;
  while (lexer.next_token() != PyTokenKind::EndOfFile) tokens.push_back(lexer.current_token());
  tokens.push_back(lexer.current_token());
  return describe(tokens);
}

TEST(LexerCheckpoint, RewindReplaysTheSameTokensAndErrors) {
  // Indents, dedents, a pending dedent, an error, and an f-string whose
  // context is open at the snapshot.
  const std::string_view source = "if a:\n    if b:\n        x = f'{c:>{w}}' $\ny\n";
  for (int at = 0; at < 24; ++at) {
    Lexer lexer(source, 0, Mode::Module);
    for (int i = 0; i < at; ++i) lexer.next_token();
    const vesk::LexerCheckpoint snapshot = lexer.checkpoint();
    const vesk::PyToken current = lexer.current_token();
    const std::string first = rest(lexer);
    const std::string first_errors = describe(lexer.errors());

    lexer.rewind(snapshot);
    EXPECT_EQ(lexer.current_token().range, current.range);
    EXPECT_EQ(lexer.current_kind(), current.kind);
    EXPECT_EQ(rest(lexer), first) << "snapshot after " << at << " tokens";
    EXPECT_EQ(describe(lexer.errors()), first_errors);
  }
}

TEST(LexerCheckpoint, ReusedSnapshotAndDroppedErrors) {
  Lexer lexer("a $ b\n", 0, Mode::Module);
  vesk::LexerCheckpoint snapshot;
  lexer.next_token();
  lexer.checkpoint(snapshot);
  EXPECT_EQ(lexer.next_token(), PyTokenKind::Unknown);
  EXPECT_EQ(lexer.errors().size(), 1u);
  lexer.rewind(snapshot);
  EXPECT_TRUE(lexer.errors().empty());
  EXPECT_EQ(lexer.current_kind(), PyTokenKind::Name);

  // The same object takes a later snapshot.
  lexer.next_token();
  lexer.checkpoint(snapshot);
  EXPECT_EQ(lexer.next_token(), PyTokenKind::Name);
  lexer.rewind(snapshot);
  EXPECT_EQ(lexer.errors().size(), 1u);
  EXPECT_EQ(lexer.next_token(), PyTokenKind::Name);
  EXPECT_EQ(lexer.current_range(), TextRange(4, 5));
}

TEST(LexerReLex, UnclosedCallBeforeADefinition) {
  // `f(a,` is never closed: the parser moves the lexer back to the line
  // break, which now ends the logical line.
  Lexer lexer("f(a,\ndef g(): pass\n", 0, Mode::Module);
  advance_to(lexer, PyTokenKind::Def);
  EXPECT_EQ(lexer.nesting(), 1u);
  EXPECT_TRUE(lexer.re_lex_logical_token(4));
  EXPECT_EQ(lexer.nesting(), 0u);
  EXPECT_EQ(describe(lexer.current_token()), "Newline 4..5");
  EXPECT_EQ(rest(lexer), "Def 5..8, Name 9..10, Lpar 10..11, Rpar 11..12, Colon 12..13, Pass 14..18, "
                         "Newline 18..19, EndOfFile 19..19");
}

TEST(LexerReLex, CurrentClosingBracketKeepsItsLevel) {
  // `[` is unclosed; the current `)` belongs to the outer `(` and will be
  // lexed again.
  Lexer lexer("([a,\n)\n", 0, Mode::Module);
  advance_to(lexer, PyTokenKind::Rpar);
  EXPECT_TRUE(lexer.re_lex_logical_token(4));
  EXPECT_EQ(describe(lexer.current_token()), "NonLogicalNewline 4..5");
  EXPECT_EQ(rest(lexer), "Rpar 5..6, Newline 6..7, EndOfFile 7..7");
}

TEST(LexerReLex, NothingToMoveBackTo) {
  Lexer lexer("(a b", 0, Mode::Module);
  advance_to(lexer, PyTokenKind::Lpar);
  lexer.next_token();
  lexer.next_token();
  // Without a line break only the nesting drops.
  EXPECT_FALSE(lexer.re_lex_logical_token(std::nullopt));
  EXPECT_EQ(lexer.nesting(), 0u);
  EXPECT_EQ(describe(lexer.current_token()), "Name 3..4");
  // At nesting 0 nothing happens.
  EXPECT_FALSE(lexer.re_lex_logical_token(2));
  EXPECT_EQ(lexer.nesting(), 0u);

  // Line breaks inside a triple-quoted f-string are the string's own.
  Lexer fstring("(f'''\n{x}'''", 0, Mode::Module);
  advance_to(fstring, PyTokenKind::FStringMiddle);
  EXPECT_FALSE(fstring.re_lex_logical_token(5));
  EXPECT_EQ(describe(fstring.current_token()), "FStringMiddle 5..6 [TRIPLE_QUOTED_STRING | F_STRING]");
}

TEST(LexerReLex, OffBoundaryPositionStops) {
  Lexer lexer("(\xC3\xA9\n", 0, Mode::Module);
  lexer.next_token();
  EXPECT_THROW(lexer.re_lex_logical_token(2), vesk::InternalStop);
}

TEST(LexerRepair, UnclosedStringIsTheClosingQuote) {
  Lexer lexer("f'{x'  # c\ny", 0, Mode::Module);
  advance_to(lexer, PyTokenKind::String);
  EXPECT_EQ(describe(lexer.current_token()), "String 4..10 [UNCLOSED_STRING]");
  ASSERT_EQ(lexer.errors().size(), 1u);
  EXPECT_TRUE(lexer.re_lex_string_token_in_interpolation_element(vesk::InterpolatedStringKind::FString));
  EXPECT_EQ(describe(lexer.current_token()), "FStringEnd 4..5");
  EXPECT_TRUE(lexer.errors().empty());
  EXPECT_TRUE(lexer.interpolated_strings().empty());
  EXPECT_EQ(lexer.nesting(), 0u);
  EXPECT_EQ(rest(lexer), "Comment 7..10, Newline 10..11, Name 11..12, Newline 12..12, EndOfFile 12..12");
}

TEST(LexerRepair, TripleQuotedTString) {
  Lexer lexer("t'''{x'''\n", 0, Mode::Module);
  advance_to(lexer, PyTokenKind::String);
  EXPECT_EQ(describe(lexer.current_token()), "String 6..10 [TRIPLE_QUOTED_STRING | UNCLOSED_STRING]");
  EXPECT_TRUE(lexer.re_lex_string_token_in_interpolation_element(vesk::InterpolatedStringKind::TString));
  EXPECT_EQ(describe(lexer.current_token()), "TStringEnd 6..9");
  EXPECT_EQ(rest(lexer), "Newline 9..10, EndOfFile 10..10");
}

TEST(LexerRepair, UnclosedStringThatIsNotTheQuote) {
  const std::string_view sources[] = {
      "f'{x\"",       // another quote character
      "f'{x'  y",     // more than blanks after it
      "f'{x b'",      // a prefix
      "f'''{x'",      // another triple quoting
      "'x",           // no string open
  };
  for (std::string_view source : sources) {
    Lexer lexer(source, 0, Mode::Module);
    advance_to(lexer, PyTokenKind::String);
    const vesk::PyToken before = lexer.current_token();
    const size_t errors = lexer.errors().size();
    EXPECT_FALSE(lexer.re_lex_string_token_in_interpolation_element(vesk::InterpolatedStringKind::FString))
        << source;
    EXPECT_EQ(describe(lexer.current_token()), describe(before)) << source;
    EXPECT_EQ(lexer.errors().size(), errors) << source;
  }
}

TEST(LexerRepair, RawStringIsAConversion) {
  Lexer lexer("f'{x!r'\n", 0, Mode::Module);
  advance_to(lexer, PyTokenKind::String);
  EXPECT_EQ(describe(lexer.current_token()), "String 5..7 [RAW_STRING_LOWERCASE | UNCLOSED_STRING]");
  EXPECT_TRUE(lexer.re_lex_raw_string_as_conversion());
  EXPECT_EQ(describe(lexer.current_token()), "Name 5..6");
  EXPECT_TRUE(lexer.errors().empty());
  // What follows is the next repair's case.
  EXPECT_EQ(lexer.next_token(), PyTokenKind::String);
  EXPECT_TRUE(lexer.re_lex_string_token_in_interpolation_element(vesk::InterpolatedStringKind::FString));
  EXPECT_EQ(rest(lexer), "Newline 7..8, EndOfFile 8..8");
  EXPECT_TRUE(lexer.errors().empty());

  for (std::string_view source : {"f'{x!R'\n", "f'{x!rb'\n", "f'{x!r''\n"}) {
    Lexer other(source, 0, Mode::Module);
    advance_to(other, PyTokenKind::String);
    EXPECT_FALSE(other.re_lex_raw_string_as_conversion()) << source;
    EXPECT_EQ(other.current_kind(), PyTokenKind::String) << source;
  }
}

}  // namespace
