// Test helpers: lex a whole source and describe tokens and errors as text.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_python_parser/lexer.h"

namespace vesk {

/// Lets GoogleTest print ranges and tokens in failure messages.
void PrintTo(const TextRange& range, std::ostream* os);
void PrintTo(const PyToken& token, std::ostream* os);
void PrintTo(PyTokenKind kind, std::ostream* os);

}  // namespace vesk

namespace vesk::testing {

/// Every token up to and including the first `EndOfFile`, and the errors.
struct Lexed {
  std::vector<PyToken> tokens;
  std::vector<LexicalError> errors;
};

/// Lexes `source` from offset 0 to its `EndOfFile`. Fails the test (and
/// stops early) if the lexer does not reach the end within a bound linear in
/// the source length.
Lexed lex_all(std::string_view source, Mode mode = Mode::Module);

/// "Name 0..1", with " [FLAG | FLAG]" when flags are set.
std::string describe(const PyToken& token);
/// The descriptions of `tokens` joined by ", ".
std::string describe(const std::vector<PyToken>& tokens);
/// The debug names of the kinds of `tokens` before `EndOfFile`, joined by
/// spaces.
std::string kinds(const std::vector<PyToken>& tokens);
/// "0..1 Got unexpected token $" per error, joined by "; ".
std::string describe(const std::vector<LexicalError>& errors);

/// One table row: a source, its tokens and errors as `describe` writes them.
struct LexCase {
  std::string_view source;
  std::string_view tokens;
  std::string_view errors = "";
  Mode mode = Mode::Module;
};

/// Lexes `c.source` and expects its tokens and errors.
void expect_lexes(const LexCase& c);

}  // namespace vesk::testing
