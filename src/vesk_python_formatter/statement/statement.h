// Writing Python statements: the dispatcher every suite calls for one
// statement and the simple statements.
//
// `format_statement` writes the statement's leading comments, its source
// position (when asked), the rule of its kind, and its trailing comments.
// Dangling comments are the kind's rule's business. Every operation returns
// the first `FormatError` and writes nothing after it.
#pragma once

#include <span>
#include <string_view>

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_support/try.h"

namespace vesk {

/// Writes one statement of any kind with its leading and trailing comments.
FormatResult format_statement(PyFormatter& f, const PyStmt& statement);

/// The rule the dispatcher runs for one statement kind.
struct StatementRule {
  StmtKind kind;
  std::string_view name;  // the rule's function, for the tests of the table
  FormatResult (*format)(PyFormatter& f, const PyStmt& statement);
};

/// The dispatch table of `format_statement`: one rule per kind, in the order
/// of `StmtKind`.
std::span<const StatementRule, kStmtKindCount> statement_rules();

/// Whether statements of `kind` have a body (definitions, loops, `if`,
/// `with`, `match`, `try`).
bool is_compound_statement(StmtKind kind);

/// Writes the dotted name at `range` without the blanks, line breaks and
/// backslashes the source may have inside it.
FormatResult format_dotted_name(PyFormatter& f, TextRange range);

/// One imported name, with its `as` name and its comments.
FormatResult format_alias(PyFormatter& f, const Alias& alias);

/// The names of a from-import as a comma-separated list that gets a trailing
/// comma when it breaks.
FormatResult format_import_from_names(PyFormatter& f, const StmtImportFrom& import);

/// Writes the identifiers in order with `separator` (written by the callable
/// between two names).
template <class Separator>
FormatResult join_names(PyFormatter& f, std::span<const Identifier> names, const Separator& separator);

/// The separator of a `global` or `nonlocal` list without trailing comments:
/// ",", a space, a "\" printed only when the enclosing group breaks, and a
/// soft line break.
FormatResult continued_name_separator(PyFormatter& f);

/// Writes `content` printed only when group `group` (`GroupId::None`: the
/// enclosing group) is expanded (`expanded` true) or flat (false).
template <class Content>
FormatResult write_if_group_breaks(PyFormatter& f, const Content& content, GroupId group, bool expanded) {
  f.write_element(
      FormatElement::start_conditional_content(Condition{group, expanded ? PrintMode::Expanded : PrintMode::Flat}));
  TOLVO_TRY_VOID(f.write_fmt(content));
  f.write_element(FormatElement::end(TagKind::ConditionalContent));
  return {};
}

/// An expression statement: parentheses as in the source (a few binary
/// operators get them when the line must break); a notebook's last top-level
/// statement keeps its ";".
FormatResult format_expression_statement(PyFormatter& f, const StmtExpr& statement);
FormatResult format_assert_statement(PyFormatter& f, const StmtAssert& statement);
FormatResult format_raise_statement(PyFormatter& f, const StmtRaise& statement);

/// Writes a source marker at `offset` when source positions are on, unless
/// the last element is a marker at the same offset.
void write_source_position(PyFormatter& f, TextSize offset);

template <class Separator>
FormatResult join_names(PyFormatter& f, std::span<const Identifier> names, const Separator& separator) {
  bool first = true;
  for (const Identifier& name : names) {
    if (!first) TOLVO_TRY_VOID(separator(f));
    first = false;
    TOLVO_TRY_VOID(write_source_slice(f, name.range));
  }
  return {};
}

}  // namespace vesk
