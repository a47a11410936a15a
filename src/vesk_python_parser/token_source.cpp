// The parser's token source: consuming, lookahead, snapshots, re-lexing.
#include "vesk_python_parser/token_source.h"

#include "vesk_support/stop.h"

namespace vesk {

namespace {

// Room for the tokens of a source shorter than 1 KB, which the lexer's
// estimate leaves to grow on demand: one token per four bytes covers typical
// expressions, so a template expression's list is allocated once.
constexpr size_t small_source_capacity(size_t remaining) { return remaining / 4 + 8; }

}  // namespace

TokenSource::TokenSource(std::string_view source, TextSize offset, Mode mode) : lexer_(source, offset, mode) {
  const size_t remaining = source.size() - offset;
  const size_t estimate = initial_token_capacity(remaining);
  tokens_.reserve(estimate != 0 ? estimate : small_source_capacity(remaining));
  advance();
}

void TokenSource::record_trivia() {
  PyTokenKind kind = lexer_.current_kind();
  while (is_trivia(kind)) {
    tokens_.push_back(lexer_.current_token());
    kind = lexer_.next_token();
  }
}

PyTokenKind TokenSource::peek() {
  lexer_.checkpoint(peek_checkpoint_);
  PyTokenKind kind = lexer_.next_token();
  while (is_trivia(kind)) kind = lexer_.next_token();
  lexer_.rewind(peek_checkpoint_);
  return kind;
}

std::pair<PyTokenKind, PyTokenKind> TokenSource::peek2() {
  lexer_.checkpoint(peek_checkpoint_);
  PyTokenKind first = lexer_.next_token();
  while (is_trivia(first)) first = lexer_.next_token();
  PyTokenKind second = lexer_.next_token();
  while (is_trivia(second)) second = lexer_.next_token();
  lexer_.rewind(peek_checkpoint_);
  return {first, second};
}

TokenSourceCheckpoint TokenSource::checkpoint() const { return TokenSourceCheckpoint{lexer_.checkpoint(), tokens_.size()}; }

void TokenSource::rewind(const TokenSourceCheckpoint& checkpoint) {
  VESK_ASSERT(checkpoint.token_count <= tokens_.size());
  lexer_.rewind(checkpoint.lexer);
  tokens_.resize(checkpoint.token_count);
}

void TokenSource::re_lex_logical_token() {
  // The earliest non-logical newline of the trailing run (comments skipped).
  std::optional<size_t> newline_index;
  for (size_t i = tokens_.size(); i > 0; --i) {
    const PyToken& token = tokens_[i - 1];
    if (token.kind == PyTokenKind::Comment) continue;
    if (token.kind != PyTokenKind::NonLogicalNewline) break;
    newline_index = i - 1;
  }
  std::optional<TextSize> newline_start;
  if (newline_index) newline_start = tokens_[*newline_index].start();
  if (!lexer_.re_lex_logical_token(newline_start)) return;
  tokens_.resize(*newline_index);
  while (is_trivia(lexer_.current_kind())) {
    tokens_.push_back(lexer_.current_token());
    lexer_.next_token();
  }
}

std::pair<PyTokens, std::vector<LexicalError>> TokenSource::finish() && {
  if (lexer_.current_kind() != PyTokenKind::EndOfFile) stop("TokenSource was not fully consumed");
  VESK_ASSERT(!tokens_.empty() && tokens_.back().kind == PyTokenKind::EndOfFile);
  tokens_.pop_back();
  // A list that had to grow past its estimate gives back the room it does
  // not use; a small slack stays rather than cost a copy.
  if (tokens_.capacity() - tokens_.size() > tokens_.size() / 4 + 16) tokens_.shrink_to_fit();
  return {std::move(tokens_), lexer_.take_errors()};
}

}  // namespace vesk
