// The compound statements made of clauses with bodies: `if` with its
// `elif`/`else` clauses, `while` and `for` with their loop `else`, `with`, and
// `try` with its handlers, `else` and `finally`.
//
// Each rule writes its statement as clauses (`format_clause`): it decides the
// header content, which of the statement's comments go in front of a clause
// or after its colon, and which body is the statement's last. Every rule
// returns the first `FormatError` and writes nothing after it.
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"

namespace vesk {

FormatResult format_if_statement(PyFormatter& f, const StmtIf& statement);
/// The header of an `elif` or `else` clause, without its colon.
FormatResult format_elif_else_header(PyFormatter& f, const ElifElseClause& clause);

FormatResult format_while_statement(PyFormatter& f, const StmtWhile& statement);
FormatResult format_for_statement(PyFormatter& f, const StmtFor& statement);
/// The target of a `for` header: a tuple without parentheses unless it must
/// break (a one-element tuple keeps them), anything else with parentheses
/// only when it does not fit.
FormatResult format_for_target(PyFormatter& f, const PyExpr& target);

/// How one item of a `with` statement is written.
enum class WithItemLayout : uint8_t {
  SingleParenthesizedContext = 0,  // the only item, its expression parenthesized in the source
  SingleWithoutTarget = 1,         // the only item, no `as`, where items may be parenthesized
  NoItemParentheses = 2,           // items that may not stand in added parentheses (before 3.9)
  ItemsParenthesized = 3,          // items inside the parentheses the statement adds (or may add)
};

FormatResult format_with_statement(PyFormatter& f, const StmtWith& statement);
/// Writes `item` in `layout`; `single` is true when it is the statement's
/// only item.
FormatResult format_with_item(PyFormatter& f, const WithItem& item, WithItemLayout layout, bool single);

FormatResult format_try_statement(PyFormatter& f, const StmtTry& statement);

FormatResult format_match_statement(PyFormatter& f, const StmtMatch& statement);
/// The header of an except handler, without its colon; `star` for the
/// handlers of an `except*` statement.
FormatResult format_except_header(PyFormatter& f, const ExceptHandler& handler, bool star);

}  // namespace vesk
