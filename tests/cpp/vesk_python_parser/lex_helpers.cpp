// Test helpers: lex a whole source and describe tokens and errors as text.
#include "lex_helpers.h"

#include <gtest/gtest.h>

namespace vesk {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print; elsewhere failure messages would silently fall back to the
// default printing.
void PrintTo(const TextRange& range, std::ostream* os) { *os << to_string(range); }
void PrintTo(const PyToken& token, std::ostream* os) { *os << testing::describe(token); }
void PrintTo(PyTokenKind kind, std::ostream* os) { *os << debug_name(kind); }

}  // namespace vesk

namespace vesk::testing {

Lexed lex_all(std::string_view source, Mode mode) {
  Lexer lexer(source, 0, mode);
  Lexed out;
  // Generous bound on the token count: a 10-byte source may give 104 tokens, and the 64 leaves
  // room for an empty source. Without it, a lexer that stopped advancing would hang the test and
  // grow the vector forever.
  const size_t limit = 4 * source.size() + 64;
  while (true) {
    const PyTokenKind kind = lexer.next_token();
    out.tokens.push_back(lexer.current_token());
    if (kind == PyTokenKind::EndOfFile) break;
    if (out.tokens.size() > limit) {
      ADD_FAILURE() << "lexer does not reach the end of: " << source;
      break;
    }
  }
  out.errors = lexer.take_errors();
  return out;
}

std::string describe(const PyToken& token) {
  std::string out(debug_name(token.kind));
  out += ' ';
  out += to_string(token.range);
  if (token.flags.bits != 0) out += " [" + debug_text(token.flags) + "]";
  return out;
}

std::string describe(const std::vector<PyToken>& tokens) {
  std::string out;
  for (const PyToken& token : tokens) {
    if (!out.empty()) out += ", ";
    out += describe(token);
  }
  return out;
}

std::string kinds(const std::vector<PyToken>& tokens) {
  std::string out;
  for (const PyToken& token : tokens) {
    // Stops at EndOfFile, so the expected text ends with the last real token, often Newline.
    if (token.kind == PyTokenKind::EndOfFile) break;
    if (!out.empty()) out += ' ';
    out += debug_name(token.kind);
  }
  return out;
}

std::string describe(const std::vector<LexicalError>& errors) {
  std::string out;
  for (const LexicalError& error : errors) {
    if (!out.empty()) out += "; ";
    out += to_string(error.range) + " " + to_string(error.kind);
  }
  return out;
}

void expect_lexes(const LexCase& c) {
  // PrintToString quotes the source and escapes its line breaks, which keeps the trace of a
  // failing row on one line.
  SCOPED_TRACE(::testing::Message() << "source: " << ::testing::PrintToString(std::string(c.source)));
  const Lexed lexed = lex_all(c.source, c.mode);
  EXPECT_EQ(describe(lexed.tokens), c.tokens);
  EXPECT_EQ(describe(lexed.errors), c.errors);
}

}  // namespace vesk::testing
