// `if` statements with their `elif` and `else` clauses.
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/statement/clause.h"
#include "vesk_python_formatter/statement/compound.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_support/stop.h"

namespace vesk {

// Writes the header up to, but not including, the colon. A clause without a test is the `else`;
// with one, the clause and not the whole `if` is passed as the test's parent. The start marker
// comes first so that it covers the keyword, and `format_if_statement` writes the matching end
// marker after the body.
FormatResult format_elif_else_header(PyFormatter& f, const ElifElseClause& clause) {
  write_source_position(f, clause.range.start());
  if (!clause.test) {
    f.write_element(FormatElement::static_text("else"));
    return {};
  }
  f.write_fmt(FormatElement::static_text("elif"), FormatElement::space());
  return parenthesize_in_position(f, NodeRef(clause), *clause.test, ParenthesizePlacement::WhenBreakingBestFit);
}

FormatResult format_if_statement(PyFormatter& f, const StmtIf& statement) {
  const SharedComments comments = f.context().comments;
  const NodeRef self(statement);
  const std::span<const ElifElseClause> clauses = statement.elif_else_clauses.span();
  auto header = [&](PyFormatter& inner) -> FormatResult {
    inner.write_fmt(FormatElement::static_text("if"), FormatElement::space());
    return parenthesize_in_position(inner, self, *statement.test, ParenthesizePlacement::WhenBreakingBestFit);
  };
  TOLVO_TRY_VOID(format_clause(f, ClauseRequest{{ClauseHeaderKind::If, self},
                                                std::nullopt,
                                                header,
                                                comments->dangling_comments(self),
                                                statement.body.span(),
                                                clauses.empty() ? BodyKind::ClauseBodyLast : BodyKind::ClauseBodyFollowed}));
  // Holds the body just before the clause being written, whose last statement goes along with the
  // clause's leading comments. For `if`, `elif`, `else`, the `elif` gets the last statement of the
  // `if` body and the `else` that of the `elif` body.
  std::span<const PyStmt> previous = statement.body.span();
  for (const ElifElseClause& clause : clauses) {
    // `previous.back()` below is undefined on an empty span, so an empty body stops the program
    // here.
    if (previous.empty()) stop("assertion failed: a clause body holds at least one statement");
    const NodeRef node(clause);
    auto clause_header = [&](PyFormatter& inner) -> FormatResult { return format_elif_else_header(inner, clause); };
    // Comparing addresses works because the loop binds references into the same span; a copied
    // `clause` would never match.
    const bool last = &clause == &clauses.back();
    TOLVO_TRY_VOID(format_clause(
        f, ClauseRequest{{ClauseHeaderKind::ElifOrElse, node},
                         AlternateBranchComments{comments->leading_comments(node), NodeRef(previous.back())},
                         clause_header,
                         comments->dangling_comments(node),
                         clause.body.span(),
                         last ? BodyKind::ClauseBodyLast : BodyKind::ClauseBodyFollowed}));
    write_source_position(f, clause.range.end());
    // Must come after `format_clause`, which still needs the preceding body for this clause's
    // comments.
    previous = clause.body.span();
  }
  return {};
}

}  // namespace vesk
