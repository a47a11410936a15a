// Clauses of compound statements: a header from its keyword to its colon,
// the comments after the colon, and an indented body (or a `...` body kept on
// the header line where that is allowed); the comments and empty lines in
// front of alternate clauses (`elif`, `else`, `except`, `finally`, later
// `case`s); and headers or whole one-line clauses kept as written by a
// `fmt: skip` (or end-of-line `fmt: off`) comment.
//
// Statement rules describe each clause in a `ClauseRequest` and hand it to
// `format_clause`. Keywords and colons are found in the source with the
// simple tokenizer: a later clause (`else`, `finally`) has no node of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/statement/suite.h"
#include "vesk_python_trivia/simple_token.h"
#include "vesk_support/function_ref.h"

namespace vesk {

/// Which header a clause has, and so where its keyword is searched from.
enum class ClauseHeaderKind : uint8_t {
  ElseOfTry = 0,      // `else` of a try statement (node: the statement)
  ElseOfFor = 1,      // `else` of a for loop (node: the statement)
  ElseOfWhile = 2,    // `else` of a while loop (node: the statement)
  Class = 3,          // `class` (node: the class definition)
  Function = 4,       // `def` or `async` (node: the function definition)
  If = 5,             // `if` (node: the statement)
  ElifOrElse = 6,     // `elif` or `else` of an if (node: the clause)
  Try = 7,            // `try` (node: the statement)
  ExceptHandler = 8,  // `except` (node: the handler)
  Finally = 9,        // `finally` (node: the try statement)
  Match = 10,         // `match` (node: the statement)
  MatchCase = 11,     // `case` (node: the case clause)
  For = 12,           // `for` or `async` (node: the statement)
  While = 13,         // `while` (node: the statement)
  With = 14,          // `with` or `async` (node: the statement)
};

/// A header: its kind and the node it belongs to (see `ClauseHeaderKind`).
struct ClauseHeader {
  ClauseHeaderKind kind;
  NodeRef node;
};

/// The comments in front of an alternate clause.
struct AlternateBranchComments {
  /// The clause's own leading comments (own-line comments above its keyword).
  std::span<const SourceComment> branch_comments;
  /// The last statement of the body before the clause; none when there is
  /// no such body.
  NodeRef preceding_node;
};

/// One clause as a statement rule hands it over; borrows everything and
/// lives for one call.
struct ClauseRequest {
  ClauseHeader header;
  /// Present for `elif`/`else` of an `if`, loop `else`s and the try, else
  /// and finally parts of a try statement.
  std::optional<AlternateBranchComments> alternate;
  /// Writes the header from its keyword up to (not including) the colon.
  FunctionRef<FormatResult(PyFormatter&)> write_header;
  /// Comments written after the colon (on the header line or below it).
  std::span<const SourceComment> trailing_colon_comments;
  std::span<const PyStmt> body;
  BodyKind body_kind;
};

/// Writes the clause: its header, then its body indented on the next lines,
/// or after one space on the header line when the body is only `...` in a
/// stub, a function or a class (and no comment follows the colon). A clause
/// on one line whose last body statement ends with a `fmt: skip` comment is
/// written as in the source.
FormatResult format_clause(PyFormatter& f, const ClauseRequest& clause);

/// Writes the comments in front of an alternate clause, the header, ":" and
/// the comments after the colon; a header followed by an end-of-line
/// `fmt: skip` or `fmt: off` comment is written as in the source.
FormatResult format_clause_header(PyFormatter& f, const ClauseRequest& clause);

/// The range of `header` from its keyword to the end of its colon. Fails
/// with "Expected colon marking the end of the case header but found another
/// token instead." or "Expected the colon marking the end of the case header
/// but found the end of the range." (the wording names a case header for
/// every kind), or with the errors of `find_keyword_token`.
std::expected<TextRange, FormatError> find_header_colon(const ClauseHeader& header, std::string_view source);

/// Writes `header` as its source text, from its keyword to its colon, and
/// marks the comments inside it formatted.
FormatResult format_suppressed_clause_header(PyFormatter& f, const ClauseHeader& header);

/// Writes `clause`, header and body on one line ending with `last`, as its
/// source text, followed by the trailing comments of `last` and a hard line.
FormatResult format_skipped_clause(PyFormatter& f, const ClauseRequest& clause, const PyStmt& last);

/// The range of the keyword that opens `header`. Fails with "Expected the
/// keyword token but found another token instead." when the first token is
/// another one, and with "Expected the case header keyword token but reached
/// the end of the source instead." when there is none. Stops when a body the
/// search starts after is empty (a parsed tree never has one).
std::expected<TextRange, FormatError> find_keyword_token(const ClauseHeader& header, std::string_view source);

/// The range of `keyword` as the first token after `offset` that is not
/// trivia, one ";" allowed before it; the errors of `find_keyword_token`.
std::expected<TextRange, FormatError> find_keyword_after(TextSize offset, SimpleTokenKind keyword,
                                                         std::string_view source);

/// Writes the empty lines and the comments in front of an alternate clause:
/// the clause's own comments with the empty lines above them, or else the
/// empty lines between the preceding body (and the comments trailing it) and
/// the keyword.
FormatResult clause_leading_comments(PyFormatter& f, const AlternateBranchComments& comments);

/// Whether `comment` is a trailing (not own-line) "fmt: skip" or "fmt: off"
/// comment, which keeps the header it ends as written.
bool is_skip_or_off(const SourceComment& comment, std::string_view source);

}  // namespace vesk
