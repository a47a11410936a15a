// Statements kept as their source text: the suppression comments that switch
// formatting off (`fmt: off` … `fmt: on` regions, `fmt: skip` lines) and the
// writer that copies a range of statements line by line.
//
// Verbatim text is copied with two changes only: "\r\n" and "\r" become "\n",
// and in a region each logical line loses up to as many leading blanks as the
// region's first statement is indented (the document supplies the indent).
// Every comment inside copied text is marked formatted.
#pragma once

#include <optional>
#include <span>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// One step over the leading or trailing comments of one node, by the
/// own-line `fmt: off` / `fmt: on` comments among them.
struct SuppressionStep {
  enum class Kind : uint8_t {
    SuppressionStarts = 0,  // outside a region: `formatted` then the `off` comment
    RegionEnds = 1,         // inside: `suppressed`, the `on` comment, `formatted`, maybe `next_off`
    AllSuppressed = 2,      // inside, no `on` comment among the rest: `suppressed`
    AllFormatted = 3,       // outside, no `off` comment among the rest: `formatted`
  };
  Kind kind;
  std::span<const SourceComment> formatted;
  std::span<const SourceComment> suppressed;
  const SourceComment* off = nullptr;       // SuppressionStarts
  const SourceComment* on = nullptr;        // RegionEnds
  const SourceComment* next_off = nullptr;  // RegionEnds: the comment that starts the next region
};

/// The iterator state of `next_suppression_comments`.
struct SuppressionComments {
  std::span<const SourceComment> remaining;
  std::string_view source;
  bool in_region = false;
};

/// The next step over `state`, or none once no comment remains.
std::optional<SuppressionStep> next_suppression_comments(SuppressionComments& state);

/// The statements of a suite and the position of the next one the suite
/// writes; the suppression writers advance it past what they consume.
struct StatementCursor {
  std::span<const PyStmt> statements;
  size_t next = 0;

  const PyStmt* take() { return next < statements.size() ? &statements[next++] : nullptr; }
  const PyStmt* peek() const { return next < statements.size() ? &statements[next] : nullptr; }
};

/// How the suite writes a statement: plainly, or as the docstring of a body
/// of the given kind (a `BodyKind` value).
struct SuiteChild {
  const PyStmt* statement = nullptr;
  std::optional<uint8_t> docstring_kind;
};

/// Each writer below returns the last statement it covered, so that the suite
/// computes the separator before the next one from it.
using CoveredStatement = std::expected<const PyStmt*, FormatError>;

/// `child` has an own-line `fmt: off` leading comment: writes the comments
/// before it, the comment, and the region that follows.
CoveredStatement format_suppressed_from_leading(PyFormatter& f, SuiteChild child, StatementCursor& cursor);

/// `child` has an own-line `fmt: off` trailing comment: writes the statement,
/// the comment, and the region that follows.
CoveredStatement format_suppressed_from_trailing(PyFormatter& f, SuiteChild child, StatementCursor& cursor);

/// The loop inside a region that `off` opened, from `child` on; `comments`
/// are the child's leading comments not yet consumed.
CoveredStatement format_suppressed_statements(PyFormatter& f, const SourceComment& off, SuiteChild child,
                                              std::span<const SourceComment> comments, StatementCursor& cursor);

/// Writes `range`, a line of statements that an end-of-line `fmt: skip` (or
/// `fmt: off`) keeps, starting at `first`, and consumes the statements inside
/// it.
CoveredStatement format_skipped_line(PyFormatter& f, const PyStmt& first, StatementCursor& cursor, TextRange range);

/// Writes the source text of `range` one logical line at a time, each line
/// with up to `indentation` leading blanks removed. Fails with the syntax
/// error "Unexpected token when lexing verbatim statement range." when a
/// token in the range is not a token of the language.
FormatResult format_verbatim_range(PyFormatter& f, TextRange range, uint32_t indentation);

/// The number of blanks (spaces and tabs, one each) between the start of the
/// statement's line and the statement.
uint32_t statement_indentation(const PyStmt& statement, std::string_view source);

/// The range of a ";" after `node` (only blanks, continuations and line
/// breaks between), or none.
std::optional<TextRange> semicolon_after(NodeRef node, std::string_view source);

/// Marks formatted every comment of the nodes below `node` (and of `node`
/// itself with `with_node`) that lies inside `range` (text copied verbatim).
void mark_comments_inside(PyFormatter& f, NodeRef node, TextRange range, bool with_node);

/// Where `statement` ends.
inline TextSize statement_end(const PyStmt& statement) { return statement.range().end(); }

}  // namespace vesk
