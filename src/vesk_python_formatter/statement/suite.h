// Suites: the statements of a module or of a body, the empty lines between
// them, docstrings, and the hand-over to the suppression writers.
#pragma once

#include <optional>
#include <span>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// The kind of statement list a suite writes.
enum class BodyKind : uint8_t {
  ClauseBodyFollowed = 0,  // a clause body that another clause of the statement follows
  ClauseBodyLast = 1,      // the body of a compound statement's last clause
  ModuleBody = 2,
  FunctionBody = 3,
  ClassBody = 4,
};

/// Writes `statements` as a suite of `kind`: the node level and the indent
/// level are set for the statements and restored on every way out.
FormatResult format_suite(PyFormatter& f, std::span<const PyStmt> statements, BodyKind kind);

/// A format object that writes a statement list as a suite of its kind.
struct suite_format_object {
  std::span<const PyStmt> statements;
  BodyKind kind;
  FormatResult fmt(PyFormatter& f) const { return format_suite(f, statements, kind); }
};

/// `kind` when `statement` is the docstring of a suite of that kind (a string
/// literal statement; not in a notebook module; not an implicit concatenation
/// one of whose parts carries comments); none otherwise and for clause bodies.
std::optional<BodyKind> docstring_test(const PyStmt& statement, BodyKind kind, SourceKind source_kind,
                                       const CommentsMap& comments);

/// Writes a docstring statement of a suite of `kind`. Stops for a statement
/// that is not a string literal statement.
FormatResult format_docstring_statement(PyFormatter& f, const PyStmt& statement, BodyKind kind);

/// Writes a string literal expression with its own comments; `docstring`
/// marks the string of a docstring.
FormatResult format_string_literal_node(PyFormatter& f, const PyExpr& expression, bool docstring);

/// The range of the line of statements from `first` on (statements sharing
/// the line through ";") when an end-of-line `fmt: skip` or `fmt: off`
/// comment trails the last of them; none otherwise.
std::optional<TextRange> skipped_line_range(PyFormatter& f, const PyStmt& first, std::span<const PyStmt> following);

/// Whether `body` is exactly one `...` statement without leading comments or
/// own-line trailing comments.
bool is_ellipsis_only_body(std::span<const PyStmt> body, const CommentsMap& comments);

/// The first function or class definition down the chain of last children
/// from `node` (stopping before a node with an own-line trailing comment).
NodeRef definition_chain_end(NodeRef node, const CommentsMap& comments);

}  // namespace vesk
