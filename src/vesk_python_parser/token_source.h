// TokenSource: the lexer and the token list of one parse, as the parser
// consumes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_python_ast/token.h"
#include "vesk_python_parser/lexer.h"

namespace vesk {

/// A snapshot of a token source for `TokenSource::rewind`.
struct TokenSourceCheckpoint {
  LexerCheckpoint lexer;
  size_t token_count = 0;
};

/// The parser's view of the token stream. The lexer holds the current
/// token; tokens enter the list only when they are consumed (`bump`) or
/// skipped as trivia, so the list is the source-ordered record of what the
/// parse read. The grammar never sees `Comment` or `NonLogicalNewline`
/// tokens: they are recorded and stepped over here.
class TokenSource {
 public:
  /// Lexes the first token of `source` at or after `offset`, recording any
  /// leading trivia. Stops as `Lexer`'s constructor does.
  TokenSource(std::string_view source, TextSize offset, Mode mode);

  PyTokenKind current_kind() const { return lexer_.current_kind(); }
  TextRange current_range() const { return lexer_.current_range(); }
  TokenFlags current_flags() const { return lexer_.current_flags(); }
  /// Brackets open at the current token (the current one included).
  uint32_t nesting() const { return lexer_.nesting(); }

  /// Records the current token with `kind` and moves to the next non-trivia
  /// token. At `EndOfFile` the lexer would only form the same token again,
  /// so it stays current.
  void bump(PyTokenKind kind) {
    tokens_.push_back(PyToken{lexer_.current_range(), lexer_.current_flags(), kind});
    if (lexer_.current_kind() != PyTokenKind::EndOfFile) advance();
  }

  /// The kinds of the next one or two non-trivia tokens after the current
  /// one; nothing is consumed and nothing recorded.
  PyTokenKind peek();
  std::pair<PyTokenKind, PyTokenKind> peek2();

  TokenSourceCheckpoint checkpoint() const;
  void rewind(const TokenSourceCheckpoint& checkpoint);

  /// After a list ended without its closing bracket: lowers the lexer's
  /// bracket nesting by one and, when the recorded tokens end in a run of
  /// non-logical newlines (comments aside), lexes again from the first of
  /// them, so that line break ends the logical line; the tokens recorded
  /// from it on are dropped.
  void re_lex_logical_token();

  /// The lexer (for the f-string repairs and the lexer's errors).
  Lexer& lexer() { return lexer_; }
  /// The tokens recorded so far, in source order.
  const PyTokens& tokens() const { return tokens_; }

  /// Ends the source: the current token must be `EndOfFile` (otherwise
  /// stops with "TokenSource was not fully consumed"). Returns the recorded
  /// tokens without the end-of-file token, shrunk to their length, and the
  /// lexer's errors.
  std::pair<PyTokens, std::vector<LexicalError>> finish() &&;

 private:
  // Lexes forward past trivia, recording it.
  void advance() {
    if (is_trivia(lexer_.next_token())) record_trivia();
  }
  // Records the current trivia token and every one that directly follows.
  void record_trivia();

  Lexer lexer_;
  PyTokens tokens_;
  // Reused by peek so that lookahead allocates nothing once warmed up.
  LexerCheckpoint peek_checkpoint_;
};

}  // namespace vesk
