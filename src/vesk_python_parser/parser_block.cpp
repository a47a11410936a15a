// Blocks: the body of a clause, either an indented block of statements or
// simple statements on the clause header's own line.
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using ErrTag = PyParseErrorType::Tag;

}  // namespace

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
  stop("assertion failed: valid ClauseKind");
}

ThinList<PyStmt> PyParser::take_statements(size_t base) { return take_above(statement_stack_, base); }

ThinList<PyStmt> PyParser::parse_block(ClauseKind clause) {
  const size_t base = statement_stack_.size();
  if (at(K::Newline)) {
    const TextRange newline = current_token_range();
    bump(K::Newline);
    if (!at(K::Indent)) {
      std::string message = "Expected an indented block after ";
      message += clause_text(clause);
      const TextRange current = current_token_range();
      add_error(std::move(message), current.is_empty() ? newline : current);
      return {};
    }
    bump(K::Indent);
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

  // Simple statements on the header's line.
  if (!at_ts(token_sets::kSimpleStatementStart)) {
    add_error("Expected a simple statement", current_token_range());
    return {};
  }
  ParserProgress progress;
  do {
    progress.check(*this);
    statement_stack_.push_back(parse_simple_statement());
    if (!eat(K::Semi) && at_ts(token_sets::kSimpleStatementStart))
      add_error(ErrTag::SimpleStatementsOnSameLine, current_token_range());
  } while (at_ts(token_sets::kSimpleStatementStart));
  if (!eat(K::Newline)) {
    if (at_ts(token_sets::kCompoundStatementStart))
      add_error(ErrTag::CompoundStatementOnSameLine, current_token_range());
    else
      expect(K::Newline);
  }
  return take_statements(base);
}

}  // namespace vesk
