// Blocks: the body of a clause, either an indented block of statements or
// simple statements on the clause header's own line.
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using ErrTag = PyParseErrorType::Tag;

}  // namespace

// The returned text completes the message that `report_missing_block` starts, so a missing `while`
// body reads "Expected an indented block after `while` statement".
std::string_view clause_text(ClauseKind kind) {
  switch (kind) {
    case ClauseKind::If: return "`if` statement";
    case ClauseKind::Else: return "`else` clause";
    case ClauseKind::Elif: return "`elif` clause";
    case ClauseKind::For: return "`for` statement";
    case ClauseKind::With: return "`with` statement";
    case ClauseKind::Class: return "`class` definition";
    case ClauseKind::While: return "`while` statement";
    case ClauseKind::FunctionDef: return "function definition";
    case ClauseKind::Case: return "`case` block";
    case ClauseKind::Try: return "`try` statement";
    case ClauseKind::Except: return "`except` clause";
    case ClauseKind::Finally: return "`finally` clause";
  }
  // Every listed kind returns above, so control gets here only with a value outside those cases.
  stop("assertion failed: valid ClauseKind");
}

// `base` is the stack size noted when a block began: entries from there up belong to that block,
// and those below to enclosing blocks still being parsed.
ThinList<PyStmt> PyParser::take_statements(size_t base) { return take_above(statement_stack_, base); }

namespace {

[[gnu::noinline, gnu::cold]] void report_missing_block(PyParser& parser, ClauseKind clause, TextRange newline) {
  std::string message = "Expected an indented block after ";
  message += clause_text(clause);
  const TextRange current = parser.current_token_range();
  // An empty current token has no width to point at, so the error falls back to the header's
  // newline, whose range was saved before it was consumed.
  parser.add_error(std::move(message), current.is_empty() ? newline : current);
}

// Simple statements on a clause header's line, pushed on `statements`.
[[gnu::noinline]] void parse_one_line_body(PyParser& parser, std::vector<PyStmt>& statements) {
  // Nothing is consumed here. For `if x: while y:` the `while` stays the current token and the
  // body is empty.
  if (!parser.at_ts(token_sets::kSimpleStatementStart)) {
    parser.add_error("Expected a simple statement", parser.current_token_range());
    return;
  }
  ParserProgress progress;
  do {
    progress.check(parser);
    statements.push_back(parser.parse_simple_statement());
    // For `a; b` the semicolon is eaten and the loop goes on. For `a b` the error is recorded at
    // `b`, which the loop then still parses. A trailing semicolon as in `a;` ends the loop without
    // an error.
    if (!parser.eat(K::Semi) && parser.at_ts(token_sets::kSimpleStatementStart))
      parser.add_error(ErrTag::SimpleStatementsOnSameLine, parser.current_token_range());
  } while (parser.at_ts(token_sets::kSimpleStatementStart));
  // After `a; while b:` the current token is `while`, which gets its own error and is left
  // unconsumed.
  if (!parser.eat(K::Newline)) {
    if (parser.at_ts(token_sets::kCompoundStatementStart))
      parser.add_error(ErrTag::CompoundStatementOnSameLine, parser.current_token_range());
    else
      parser.expect(K::Newline);
  }
}

}  // namespace

ThinList<PyStmt> PyParser::parse_block(ClauseKind clause) {
  // Nested blocks push onto this same stack, so the start is kept as an index, which stays valid
  // when the vector reallocates.
  const size_t base = statement_stack_.size();
  if (!at(K::Newline)) {
    parse_one_line_body(*this, statement_stack_);
    return take_statements(base);
  }
  const TextRange newline = current_token_range();
  bump(K::Newline);
  // The newline is already consumed, but the token after it is left for the caller. No statement
  // has been pushed, so the stack needs no unwinding.
  if (!at(K::Indent)) {
    report_missing_block(*this, clause, newline);
    return {};
  }
  bump(K::Indent);
  // Only indented bodies reach this depth check, as a body on the header's line returned earlier.
  if (!can_descend()) {
    too_deeply_nested();
  } else {
    DepthGuard guard(*this);
    // The list driver consumes the dedent of a stray indented line inside
    // the block, reporting only its indent ("Unexpected indentation").
    parse_list(
        RecoveryContextKind{RecoveryContextKind::Tag::BlockStatements},
        [this] { return at_ts(token_sets::kStatementStart); }, [this] { return at(K::Dedent); },
        [this] { statement_stack_.push_back(parse_statement()); });
  }
  expect(K::Dedent);
  return take_statements(base);
}

}  // namespace vesk
