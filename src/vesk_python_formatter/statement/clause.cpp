// Clause headers, bodies, keyword and colon searches, and the comments in
// front of alternate clauses.
#include "vesk_python_formatter/statement/clause.h"

#include <algorithm>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/statement/statement.h"
#include "vesk_python_formatter/statement/verbatim.h"
#include "vesk_python_trivia/suppression.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_python_trivia/whitespace.h"
#include "vesk_source_file/line_ranges.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

FormatError keyword_mismatch() {
  return FormatError::syntax_error("Expected the keyword token but found another token instead.");
}

FormatError keyword_missing() {
  return FormatError::syntax_error("Expected the case header keyword token but reached the end of the source instead.");
}

// Takes the tokenizer by reference and moves it past the token it returns, so a second call
// continues from there. Gives nullopt when the source ends before a non-trivia token turns up.
std::optional<SimpleToken> next_non_trivia(SimpleTokenizer& tokens) {
  while (std::optional<SimpleToken> token = tokens.next_simple_token())
    if (!is_trivia(token->kind)) return token;
  return std::nullopt;
}

// Takes the optional as the token search returns it and keeps two failures apart: an empty one
// means the source ran out, a token of another kind means the header does not start where the tree
// says. On success the range covers the keyword token alone.
std::expected<TextRange, FormatError> expect_keyword(std::optional<SimpleToken> token, SimpleTokenKind keyword) {
  if (!token) return std::unexpected(keyword_missing());
  if (token->kind != keyword) return std::unexpected(keyword_mismatch());
  return token->range;
}

// An empty body stops the program, since there would be no position to search from. The end is
// that of the statement itself, so a ";" after it is still ahead of a search that starts here.
TextSize last_statement_end(std::span<const PyStmt> body) {
  if (body.empty()) stop("assertion failed: a clause body holds at least one statement");
  return body.back().range().end();
}

// Where the keyword search of `header` starts, and the keyword expected.
struct KeywordSearch {
  TextSize start;
  SimpleTokenKind keyword;
  bool after_body;  // the start is the end of a previous body: one ";" may come first
};

// With decorators present the search starts behind the last one, so the first token found is
// `class`, `def` or `async` and not part of a decorator.
template <class Definition>
TextSize after_decorators(const Definition& definition) {
  return definition.decorator_list.empty() ? definition.range.start()
                                           : definition.decorator_list.span().back().range.end();
}

// Clauses fall into two groups. Those with a node of their own start the search at that node, or
// behind its decorators. The `else` of a loop or `try` and the `finally` have none, because the
// header holds the whole statement, so their search starts where the part written before them ends
// and sets `after_body`.
KeywordSearch keyword_search(const ClauseHeader& header) {
  using K = SimpleTokenKind;
  const NodeRef node = header.node;
  switch (header.kind) {
    case ClauseHeaderKind::ElseOfTry: {
      const auto& statement = *node.get_if<StmtTry>();
      // The `else` of a `try` follows the handlers: for `try: a`, `except E: b`, `else: c` the
      // search starts after `b`. The end of the try body serves just when there are no handlers;
      // starting there otherwise would meet `except` and fail.
      const TextSize start = statement.handlers.empty() ? last_statement_end(statement.body.span())
                                                        : statement.handlers.span().back().range.end();
      return {start, K::Else, true};
    }
    case ClauseHeaderKind::ElseOfFor:
      return {last_statement_end(node.get_if<StmtFor>()->body.span()), K::Else, true};
    case ClauseHeaderKind::ElseOfWhile:
      return {last_statement_end(node.get_if<StmtWhile>()->body.span()), K::Else, true};
    case ClauseHeaderKind::Class:
      return {after_decorators(*node.get_if<StmtClassDef>()), K::Class, false};
    case ClauseHeaderKind::Function: {
      const auto& definition = *node.get_if<StmtFunctionDef>();
      // For an async definition the first token is `async`, so that is the keyword to expect. The
      // range found then starts at `async`, which keeps it inside text copied from the source;
      // expecting `def` would be a mismatch. Async `for` and `with` work the same way.
      return {after_decorators(definition), definition.is_async ? K::Async : K::Def, false};
    }
    case ClauseHeaderKind::If:
      return {node_range(node).start(), K::If, false};
    case ClauseHeaderKind::ElifOrElse:
      // The clause node serves both forms; a null test marks the `else`.
      return {node_range(node).start(), node.get_if<ElifElseClause>()->test ? K::Elif : K::Else, false};
    case ClauseHeaderKind::Try:
      return {node_range(node).start(), K::Try, false};
    case ClauseHeaderKind::ExceptHandler:
      return {node_range(node).start(), K::Except, false};
    case ClauseHeaderKind::Finally: {
      const auto& statement = *node.get_if<StmtTry>();
      TextSize start;
      // The parts are tried from last to first in source order: `else` body, handlers, `try` body.
      // Taking an earlier part while a later one exists would make the search meet `else` or
      // `except` in place of `finally`.
      if (!statement.orelse.empty()) {
        start = last_statement_end(statement.orelse.span());
      } else if (!statement.handlers.empty()) {
        start = statement.handlers.span().back().range.end();
      } else {
        start = last_statement_end(statement.body.span());
      }
      return {start, K::Finally, true};
    }
    case ClauseHeaderKind::Match:
      return {node_range(node).start(), K::Match, false};
    case ClauseHeaderKind::MatchCase:
      return {node_range(node).start(), K::Case, false};
    case ClauseHeaderKind::For:
      return {node_range(node).start(), node.get_if<StmtFor>()->is_async ? K::Async : K::For, false};
    case ClauseHeaderKind::While:
      return {node_range(node).start(), K::While, false};
    case ClauseHeaderKind::With:
      return {node_range(node).start(), node.get_if<StmtWith>()->is_async ? K::Async : K::With, false};
  }
  // The cases above all return, so this is reached just for a kind the switch does not list. A new
  // kind needs a case here as well as in the two switches below, whose defaults would accept it
  // silently.
  stop("internal error: entered unreachable code");
}

// Calls `visit` with each child of the header whose text is part of it (the
// children whose comments a header kept as written has written).
template <class Visit>
void for_each_header_child(const ClauseHeader& header, const Visit& visit) {
  const NodeRef node = header.node;
  switch (header.kind) {
    case ClauseHeaderKind::Class: {
      const auto& definition = *node.get_if<StmtClassDef>();
      if (definition.type_params) visit(NodeRef(*definition.type_params));
      if (definition.arguments) visit(NodeRef(*definition.arguments));
      return;
    }
    case ClauseHeaderKind::Function: {
      const auto& definition = *node.get_if<StmtFunctionDef>();
      if (definition.type_params) visit(NodeRef(*definition.type_params));
      // Dereferenced without a check, unlike the type parameters and the return annotation: a
      // function definition must carry its parameters node even for `def f():`.
      visit(NodeRef(*definition.parameters));
      if (definition.returns) visit(NodeRef(*definition.returns));
      return;
    }
    case ClauseHeaderKind::If:
      visit(NodeRef(*node.get_if<StmtIf>()->test));
      return;
    case ClauseHeaderKind::ElifOrElse:
      if (const auto& test = node.get_if<ElifElseClause>()->test) visit(NodeRef(*test));
      return;
    case ClauseHeaderKind::ExceptHandler:
      if (const auto& type = node.get_if<ExceptHandler>()->type) visit(NodeRef(*type));
      return;
    case ClauseHeaderKind::Match:
      visit(NodeRef(*node.get_if<StmtMatch>()->subject));
      return;
    case ClauseHeaderKind::MatchCase: {
      const auto& match_case = *node.get_if<MatchCase>();
      visit(NodeRef(match_case.pattern));
      if (match_case.guard) visit(NodeRef(*match_case.guard));
      return;
    }
    case ClauseHeaderKind::For: {
      const auto& statement = *node.get_if<StmtFor>();
      visit(NodeRef(*statement.target));
      visit(NodeRef(*statement.iter));
      return;
    }
    case ClauseHeaderKind::While:
      visit(NodeRef(*node.get_if<StmtWhile>()->test));
      return;
    case ClauseHeaderKind::With:
      for (const WithItem& item : node.get_if<StmtWith>()->items) visit(NodeRef(item));
      return;
    // `try`, `finally` and the `else` of a loop or `try` have no child between keyword and colon,
    // so there is nothing to visit.
    default:
      return;
  }
}

// Where the colon search starts: the end of the header's last child, or of
// its keyword when the header has none.
TextSize header_content_end(const ClauseHeader& header, TextRange keyword) {
  const NodeRef node = header.node;
  switch (header.kind) {
    case ClauseHeaderKind::Class: {
      const auto& definition = *node.get_if<StmtClassDef>();
      // The last part present decides. In `class A[T](B):` the search must start after `)`;
      // starting after the name would meet `[`, which the colon search rejects.
      if (definition.arguments) return definition.arguments->range.end();
      if (definition.type_params) return definition.type_params->range.end();
      return definition.name.range.end();
    }
    case ClauseHeaderKind::Function: {
      const auto& definition = *node.get_if<StmtFunctionDef>();
      // With a return annotation the parameters are not the end of the header: in `def f(a) ->
      // int:` a search starting after `)` would meet `->` and fail.
      return definition.returns ? definition.returns->range().end() : definition.parameters->range.end();
    }
    case ClauseHeaderKind::If:
      return node.get_if<StmtIf>()->test->range().end();
    case ClauseHeaderKind::ElifOrElse: {
      const auto& test = node.get_if<ElifElseClause>()->test;
      return test ? test->range().end() : keyword.end();
    }
    case ClauseHeaderKind::ExceptHandler: {
      const auto& handler = *node.get_if<ExceptHandler>();
      // The name comes after the type, as in `except E as e:`, so it is tested first. A bare
      // `except:` has neither and falls back to the end of the keyword.
      if (handler.name) return handler.name->range.end();
      return handler.type ? handler.type->range().end() : keyword.end();
    }
    case ClauseHeaderKind::Match:
      return node.get_if<StmtMatch>()->subject->range().end();
    case ClauseHeaderKind::MatchCase: {
      const auto& match_case = *node.get_if<MatchCase>();
      // A guard follows the pattern, so in `case x if y:` the search starts after `y`.
      return match_case.guard ? match_case.guard->range().end() : match_case.pattern.range().end();
    }
    case ClauseHeaderKind::For:
      return node.get_if<StmtFor>()->iter->range().end();
    case ClauseHeaderKind::While:
      return node.get_if<StmtWhile>()->test->range().end();
    case ClauseHeaderKind::With: {
      const auto items = node.get_if<StmtWith>()->items.span();
      // In `with (a, b,):` the last item ends right after `b`; the comma and parenthesis that
      // follow are skipped by the colon search.
      return items.empty() ? keyword.end() : items.back().range.end();
    }
    default:
      return keyword.end();
  }
}

// Marks formatted the comments of the header's children that lie inside
// `range`, text written as it stands.
void mark_header_comments(PyFormatter& f, const ClauseHeader& header, TextRange range) {
  for_each_header_child(header, [&](NodeRef child) { mark_comments_inside(f, child, range, true); });
}

// A source marker at `offset` unless the last element is one at the same
// offset, whatever the source-positions option says.
void write_marker(PyFormatter& f, TextSize offset) {
  // Two pieces of source text that meet at one offset share a single marker. Just the last element
  // is compared, so anything written in between brings a new marker even at an equal offset.
  const auto elements = f.elements();
  if (!elements.empty() && elements.back().is(ElementKind::SourceMarker) && elements.back().source_offset() == offset)
    return;
  f.write_element(E::source_marker(offset));
}

}  // namespace

std::expected<TextRange, FormatError> find_keyword_after(TextSize offset, SimpleTokenKind keyword,
                                                         std::string_view source) {
  // A body's range stops before a closing ";": in `while x: a;` followed by `else:` the first
  // token is ";" and the second the keyword. One ";" is passed over; a second gives the mismatch
  // error.
  SimpleTokenizer tokens = simple_tokenizer_starts_at(offset, source);
  std::optional<SimpleToken> token = next_non_trivia(tokens);
  if (token && token->kind == SimpleTokenKind::Semi) token = next_non_trivia(tokens);
  return expect_keyword(token, keyword);
}

std::expected<TextRange, FormatError> find_keyword_token(const ClauseHeader& header, std::string_view source) {
  const KeywordSearch search = keyword_search(header);
  // A search that starts at the clause's own node or after decorators goes on below without the
  // allowance for ";", so its first non-trivia token must be the keyword.
  if (search.after_body) return find_keyword_after(search.start, search.keyword, source);
  SimpleTokenizer tokens = simple_tokenizer_starts_at(search.start, source);
  return expect_keyword(next_non_trivia(tokens), search.keyword);
}

// The result runs from the start of the keyword to just past the colon. For `if (a):` at offset 0
// the test `a` is 4 to 5, so the search starts at 5, skips `)`, finds the colon at 6 and returns 0
// to 7. Starting behind the last child keeps colons inside it, as in `if x[1:2]:`, from being
// taken for the end of the header.
std::expected<TextRange, FormatError> find_header_colon(const ClauseHeader& header, std::string_view source) {
  const TextRange keyword = TOLVO_TRY(find_keyword_token(header, source));
  SimpleTokenizer tokens = simple_tokenizer_starts_at(header_content_end(header, keyword), source);
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    // Parentheses around the last child and a trailing comma may stand between its end and the
    // colon. Any other token means the start was wrong or the header is malformed, and is an error
    // instead of being skipped.
    if (is_trivia(token->kind) || token->kind == SimpleTokenKind::RParen || token->kind == SimpleTokenKind::Comma)
      continue;
    if (token->kind == SimpleTokenKind::Colon) return TextRange(keyword.start(), token->end());
    return std::unexpected(
        FormatError::syntax_error("Expected colon marking the end of the case header but found another token instead."));
  }
  return std::unexpected(
      FormatError::syntax_error("Expected the colon marking the end of the case header but found the end of the range."));
}

// Sets the blank lines in front of an alternate clause in one of two ways. With comments before
// the clause, the lines before the first one are counted and the comments are then written.
// Without them, the line breaks after the preceding node are counted from its tokens.
FormatResult clause_leading_comments(PyFormatter& f, const AlternateBranchComments& comments) {
  const std::string_view source = f.context().source;
  if (!comments.branch_comments.empty()) {
    TOLVO_TRY_VOID(empty_lines(f, lines_before(comments.branch_comments.front().range().start(), source)));
    return format_leading_comments(f, comments.branch_comments);
  }
  // With neither comments nor a preceding node there is nothing to measure, and nothing is
  // written.
  if (comments.preceding_node.is_none()) return {};
  uint32_t newlines = 0;
  SimpleTokenizer tokens = simple_tokenizer_starts_at(node_range(comments.preceding_node).end(), source);
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    if (token->kind == SimpleTokenKind::Whitespace) continue;
    if (token->kind == SimpleTokenKind::Newline) {
      ++newlines;
    } else if (token->kind == SimpleTokenKind::Comment) {
      // Starting over at a comment leaves the breaks after the last one: for `pass  # a`, two
      // blank lines and `else:` the count is 0 at the comment and 3 at `else`, which ends the
      // loop.
      newlines = 0;
    } else {
      break;
    }
  }
  return empty_lines(f, newlines);
}

FormatResult format_suppressed_clause_header(PyFormatter& f, const ClauseHeader& header) {
  // The range is found before anything is written, so a failed search leaves no half-written
  // header. It includes the colon, so the caller must not write another.
  const TextRange range = TOLVO_TRY(find_header_colon(header, f.context().source));
  write_marker(f, range.start());
  TOLVO_TRY_VOID(verbatim_text(f, range));
  write_marker(f, range.end());
  mark_header_comments(f, header, range);
  return {};
}

// Copies the clause from its keyword to the end of its last statement. The caller must have
// checked that the body starts and ends on the colon's line, and `last` must be the final
// statement of `clause.body`.
FormatResult format_skipped_clause(PyFormatter& f, const ClauseRequest& clause, const PyStmt& last) {
  if (clause.alternate) TOLVO_TRY_VOID(clause_leading_comments(f, *clause.alternate));
  const TextRange keyword = TOLVO_TRY(find_keyword_token(clause.header, f.context().source));
  const TextSize start = keyword.start();
  const TextSize end = last.range().end();
  if (start > end) stop("assertion failed: start.raw <= end.raw");
  const TextRange range(start, end);
  write_marker(f, start);
  TOLVO_TRY_VOID(verbatim_text(f, range));
  write_marker(f, end);
  mark_header_comments(f, clause.header, range);
  // The copied text already holds the comments inside the body, so they are marked here along with
  // those of the header; otherwise they would still count as unwritten.
  for (const PyStmt& statement : clause.body) mark_comments_inside(f, NodeRef(statement), range, true);
  // The trailing comments of the last statement, the suppression comment among them, lie behind
  // the copied range and so are written separately. The hard line then ends the clause, since no
  // indented block follows to do it.
  TOLVO_TRY_VOID(format_trailing_comments(f, f.context().comments->trailing_comments_of(NodeRef(last))));
  f.write_element(E::line(LineMode::Hard));
  return {};
}

FormatResult format_clause_header(PyFormatter& f, const ClauseRequest& clause) {
  if (clause.alternate) TOLVO_TRY_VOID(clause_leading_comments(f, *clause.alternate));
  const std::string_view source = f.context().source;
  const auto& colon_comments = clause.trailing_colon_comments;
  // A suppression comment behind the colon covers the header alone: it is copied from the source,
  // while `format_clause` goes on to format the body as usual.
  if (std::any_of(colon_comments.begin(), colon_comments.end(),
                  [&](const SourceComment& c) { return is_skip_or_off(c, source); })) {
    TOLVO_TRY_VOID(format_suppressed_clause_header(f, clause.header));
    return format_trailing_comments(f, colon_comments);
  }
  std::optional<TextSize> colon_end;
  // The source is searched for the colon just when positions are requested, and before the header
  // is written. With the option off, a header whose colon cannot be found raises no error here.
  if (f.context().options.source_positions == 1)
    colon_end = TOLVO_TRY(find_header_colon(clause.header, source)).end();
  TOLVO_TRY_VOID(clause.write_header(f));
  f.write_element(E::static_text(":"));
  if (colon_end) write_source_position(f, *colon_end);
  return format_trailing_comments(f, colon_comments);
}

// Picks one of three shapes: the whole clause copied when its one-line body ends in a suppression
// comment, the header with `...` on the same line, or the header with an indented block.
FormatResult format_clause(PyFormatter& f, const ClauseRequest& clause) {
  const PythonFormatContext& context = f.context();
  const std::string_view source = context.source;
  if (!clause.body.empty()) {
    const PyStmt& last = clause.body.back();
    const auto trailing = context.comments->trailing_comments_of(NodeRef(last));
    const auto skip = std::find_if(trailing.begin(), trailing.end(),
                                   [&](const SourceComment& c) { return is_skip_or_off(c, source); });
    if (skip != trailing.end()) {
      const TextRange header = TOLVO_TRY(find_header_colon(clause.header, source));
      if (header.end() > last.range().end()) stop("assertion failed: start.raw <= end.raw");
      // In `if x: a; b` with a suppression comment at the end, no line break lies between the
      // colon and the end of `b`, so the comment covers the whole clause. With the body on lines
      // of its own the comment is left to the formatting of the last statement, and the header is
      // formatted normally.
      if (!contains_line_break(source, TextRange(header.end(), last.range().end())))
        return format_skipped_clause(f, clause, last);
    }
  }
  TOLVO_TRY_VOID(format_clause_header(f, clause));
  // `def f(): ...` and a class like it may stay on one line in any source, while `if x: ...` may
  // do so just in a stub. A comment after the colon also leads to the indented form.
  const bool ellipsis_allowed = context.options.source_kind == SourceKind::Stub ||
                                clause.body_kind == BodyKind::FunctionBody || clause.body_kind == BodyKind::ClassBody;
  if (ellipsis_allowed && clause.trailing_colon_comments.empty() &&
      is_ellipsis_only_body(clause.body, context.comments.map())) {
    f.write_element(E::space());
    TOLVO_TRY_VOID(format_statement(f, clause.body.front()));
    f.write_element(E::line(LineMode::Hard));
    return {};
  }
  TOLVO_TRY_VOID(format_trailing_comments(f, clause.trailing_colon_comments));
  return indented_block(f, suite_format_object{clause.body, clause.body_kind}, IndentBreaks::Hard);
}

bool is_skip_or_off(const SourceComment& comment, std::string_view source) {
  // An own-line comment never suppresses the clause or header it is attached to; it has to follow
  // code on the same line.
  if (comment.is_own_line()) return false;
  const std::optional<SuppressionKind> kind = suppression_kind(source_code_slice_text(comment.slice, source));
  // An ordinary comment gives an empty optional, which compares unequal to both kinds, so the
  // result is false without a separate check.
  return kind == SuppressionKind::Skip || kind == SuppressionKind::Off;
}

}  // namespace vesk
