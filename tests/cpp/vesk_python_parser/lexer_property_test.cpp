// Properties that hold for any input, checked on generated sources: the
// lexer ends, its tokens are ordered ranges on character boundaries, a
// rewind replays the same tokens, and a byte-order mark shifts nothing else.
#include <random>

#include <gtest/gtest.h>

#include "lex_helpers.h"
#include "vesk_source_file/char_boundary.h"

namespace {

using vesk::Mode;
using vesk::PyTokenKind;

// Pieces that reach every state of the lexer when strung together.
constexpr std::string_view kPieces[] = {
    "if",  " ",  "\t",  "\n",   "\r\n", "\r",   "\\",  "\\\n", "'",   "\"",   "'''", "\"\"\"", "f'", "t\"",
    "rf'", "f'''", "rb'", "{",  "}",    "{{",   "}}",  ":",    ":=",  "=",    "!",   "!r",     "(",  ")",
    "[",   "]",   "#c", "x",    "1",    "0x",   "0",   "07",   ".",   "_",    "e",   "j",      "1e", "\xC3\xA9",
    "\xE2\x82\xAC", "\xFF", "\f", std::string_view("\0", 1), "\\N{", "$", "?", "%", ",", ";", "lambda", "  ",
};

std::string random_source(std::mt19937& rng) {
  std::uniform_int_distribution<size_t> count(0, 30);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::string out;
  for (size_t n = count(rng); n > 0; --n) out += kPieces[piece(rng)];
  return out;
}

void check_tokens(std::string_view source, const vesk::testing::Lexed& lexed) {
  ASSERT_FALSE(lexed.tokens.empty());
  EXPECT_EQ(lexed.tokens.back().kind, PyTokenKind::EndOfFile);
  uint32_t previous_end = 0;
  for (const vesk::PyToken& token : lexed.tokens) {
    EXPECT_GE(token.start(), previous_end) << vesk::testing::describe(lexed.tokens);
    EXPECT_LE(token.end(), source.size());
    EXPECT_TRUE(vesk::is_char_boundary(source, token.start()));
    EXPECT_TRUE(vesk::is_char_boundary(source, token.end()));
    previous_end = token.end();
  }
  for (const vesk::LexicalError& error : lexed.errors) EXPECT_LE(error.range.end(), source.size());
}

TEST(LexerProperties, GeneratedSources) {
  std::mt19937 rng(20240611);
  const Mode modes[] = {Mode::Module, Mode::Expression, Mode::ParenthesizedExpression, Mode::Ipython};
  for (int i = 0; i < 20000; ++i) {
    const std::string source = random_source(rng);
    const Mode mode = modes[i % 4];
    SCOPED_TRACE(testing::PrintToString(source));
    const vesk::testing::Lexed lexed = vesk::testing::lex_all(source, mode);
    check_tokens(source, lexed);
    if (testing::Test::HasFailure()) return;

    // A snapshot anywhere replays the same rest.
    vesk::Lexer lexer(source, 0, mode);
    const size_t at = rng() % lexed.tokens.size();
    for (size_t n = 0; n < at; ++n) lexer.next_token();
    const vesk::LexerCheckpoint snapshot = lexer.checkpoint();
    lexer.next_token();
    lexer.next_token();
    lexer.rewind(snapshot);
    for (size_t n = at; n < lexed.tokens.size(); ++n) {
      lexer.next_token();
      ASSERT_EQ(vesk::testing::describe(lexer.current_token()), vesk::testing::describe(lexed.tokens[n]));
    }
    EXPECT_EQ(vesk::testing::describe(lexer.errors()), vesk::testing::describe(lexed.errors));

    // A byte-order mark in front moves every token by its three bytes.
    const vesk::testing::Lexed marked = vesk::testing::lex_all("\xEF\xBB\xBF" + source, mode);
    ASSERT_EQ(marked.tokens.size(), lexed.tokens.size());
    for (size_t n = 0; n < lexed.tokens.size(); ++n) {
      EXPECT_EQ(marked.tokens[n].kind, lexed.tokens[n].kind);
      EXPECT_EQ(marked.tokens[n].range, lexed.tokens[n].range.shifted(3));
    }
  }
}

}  // namespace
