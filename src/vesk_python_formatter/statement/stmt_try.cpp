// `try` statements: the try part, the except handlers, `else` and `finally`.
#include <algorithm>

#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/other/arguments.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/statement/clause.h"
#include "vesk_python_formatter/statement/compound.h"
#include "vesk_python_formatter/statement/statement.h"

namespace vesk {
namespace {

using E = FormatElement;

// Handlers have no entry here because each one is a node with comments of its own. These three
// parts have none, so they divide the statement's dangling comments among themselves.
enum class TryPart : uint8_t { Try, Else, Finally };

// Carries state from one part to the next: the last body statement written so far, and the
// dangling comments not yet taken by a part.
struct TryPartResult {
  NodeRef preceding;
  std::span<const SourceComment> remaining;
};

// Writes one of the parts without a node of its own. The statement's
// dangling comments up to the end of the part's body are the part's: the
// own-line ones in front go above its keyword, the others after its colon.
std::expected<TryPartResult, FormatError> format_try_part(PyFormatter& f, const StmtTry& statement, TryPart part,
                                                          NodeRef preceding, std::span<const SourceComment> remaining,
                                                          bool last) {
  std::span<const PyStmt> body;
  ClauseHeaderKind kind;
  std::string_view keyword;
  switch (part) {
    case TryPart::Try:
      body = statement.body.span();
      kind = ClauseHeaderKind::Try;
      keyword = "try";
      break;
    case TryPart::Else:
      body = statement.orelse.span();
      kind = ClauseHeaderKind::ElseOfTry;
      keyword = "else";
      break;
    case TryPart::Finally:
      body = statement.finalbody.span();
      kind = ClauseHeaderKind::Finally;
      keyword = "finally";
      break;
  }
  // An absent part hands its inputs back unchanged, so without an `else` the `finally` part still
  // sees the last handler's statement and the same comments.
  if (body.empty()) return TryPartResult{preceding, remaining};
  const TextSize body_end = body.back().range().end();
  // The binary search relies on the comments being in source order. With a body ending at 40 and
  // comments ending at 12, 38 and 55, the part takes the first two and leaves the third in
  // `remaining`.
  const auto split = std::partition_point(remaining.begin(), remaining.end(),
                                          [&](const SourceComment& c) { return c.range().end() <= body_end; });
  const std::span<const SourceComment> own = remaining.first(static_cast<size_t>(split - remaining.begin()));
  // The run stops at the first comment that is not own-line. In the order own-line, own-line,
  // end-of-line, own-line, the first two go above the keyword and the fourth stays with the third
  // after the colon.
  const auto own_line_end =
      std::find_if(own.begin(), own.end(), [](const SourceComment& c) { return !c.is_own_line(); });
  const std::span<const SourceComment> above = own.first(static_cast<size_t>(own_line_end - own.begin()));
  auto header = [&](PyFormatter& inner) -> FormatResult {
    inner.write_element(E::static_text(keyword));
    return FormatResult{};
  };
  TOLVO_TRY_VOID(format_clause(f, ClauseRequest{{kind, NodeRef(statement)},
                                                AlternateBranchComments{above, preceding},
                                                header,
                                                own.subspan(above.size()),
                                                body,
                                                last ? BodyKind::ClauseBodyLast : BodyKind::ClauseBodyFollowed}));
  // The early return for an empty body makes `back()` valid here. Dropping exactly `own.size()`
  // comments keeps the next part from writing them again.
  return TryPartResult{NodeRef(body.back()), remaining.subspan(own.size())};
}

// Python's grammar has no form for a starred element in an `except` list without parentheses, so
// such a tuple must keep its pair.
bool has_starred_element(const ExprTuple& tuple) {
  return std::any_of(tuple.elts.begin(), tuple.elts.end(),
                     [](const PyExpr& element) { return element.kind() == ExprKind::Starred; });
}

}  // namespace

FormatResult format_except_header(PyFormatter& f, const ExceptHandler& handler, bool star) {
  f.write_element(E::static_text(star ? "except*" : "except"));
  if (!handler.type) return {};
  const PyExpr& type = *handler.type;
  f.write_element(E::space());
  // Python 3.14 is the first version to accept `except A, B:`, and not together with `as`. For
  // target 3.14 `except (A, B):` takes this branch, while target 3.13 or a name after `as` leads
  // to the general path below.
  if (const auto* tuple = type.get_if<ExprTuple>();
      tuple != nullptr && f.context().options.target_version.newer_than_3(13) && !handler.name &&
      !has_starred_element(*tuple)) {
    return format_tuple_with_comments(f, TupleParentheses::DropSourceParentheses, *tuple);
  }
  TOLVO_TRY_VOID(parenthesize_in_position(f, NodeRef(handler), type, ParenthesizePlacement::WhenBreakingBestFit));
  if (handler.name) {
    f.write_fmt(E::space(), E::static_text("as"), E::space());
    TOLVO_TRY_VOID(write_source_slice(f, handler.name->range));
  }
  return {};
}

// Parts have to be written in source order, because `part` passes both the preceding statement and
// the shrinking comment list along.
FormatResult format_try_statement(PyFormatter& f, const StmtTry& statement) {
  const SharedComments comments = f.context().comments;
  const NodeRef self(statement);
  // A `try` body cannot end the statement in Python, hence the fixed `false`.
  TryPartResult part = TOLVO_TRY(format_try_part(f, statement, TryPart::Try, NodeRef(),
                                                 comments->dangling_comments(self), false));
  const std::span<const ExceptHandler> handlers = statement.handlers.span();
  const bool handlers_last = statement.orelse.empty() && statement.finalbody.empty();
  for (const ExceptHandler& handler : handlers) {
    const NodeRef node(handler);
    // Comparing addresses is enough to find the last handler, since the loop refers to the
    // elements of the span itself.
    const bool last = handlers_last && &handler == &handlers.back();
    const LeadingDanglingTrailing own = comments->leading_dangling_trailing(node);
    // The handler's leading comments are dealt with before the clause is written, so
    // `format_clause` gets `std::nullopt` for them and cannot repeat them.
    TOLVO_TRY_VOID(clause_leading_comments(f, AlternateBranchComments{own.leading, part.preceding}));
    TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
    write_source_position(f, handler.range.start());
    auto header = [&](PyFormatter& inner) -> FormatResult {
      return format_except_header(inner, handler, statement.is_star);
    };
    TOLVO_TRY_VOID(format_clause(f, ClauseRequest{{ClauseHeaderKind::ExceptHandler, node},
                                                  std::nullopt,
                                                  header,
                                                  own.dangling,
                                                  handler.body.span(),
                                                  last ? BodyKind::ClauseBodyLast : BodyKind::ClauseBodyFollowed}));
    write_source_position(f, handler.range.end());
    TOLVO_TRY_VOID(format_trailing_comments(f, own.trailing));
    // The next clause must be related to this handler's last statement. `part.remaining` stays as
    // it is, because a handler's comments come from its own node.
    part.preceding = handler.body.empty() ? NodeRef() : NodeRef(handler.body.span().back());
  }
  part = TOLVO_TRY(format_try_part(f, statement, TryPart::Else, part.preceding, part.remaining,
                                   statement.finalbody.empty()));
  part = TOLVO_TRY(format_try_part(f, statement, TryPart::Finally, part.preceding, part.remaining, true));
  // Comments ending after the last part's body were claimed by no part, and would be lost without
  // this call.
  return format_dangling_comments(f, part.remaining);
}

}  // namespace vesk
