// The `match` statement: telling it apart from the name `match` by
// lookahead (speculatively where both readings fit the next token), its
// subject and its `case` clauses. The patterns are parser_pattern.cpp's.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;

constexpr Ctx kSubjectElement{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED};

// The tokens after `match` that make it a statement's keyword (with `not`
// unless `not in` follows).
constexpr TokenSet kSubjectStart = {K::Name,   K::Int,   K::Float,   K::Complex, K::String, K::FStringStart,
                                    K::TStringStart, K::Lbrace, K::Tilde, K::Ellipsis, K::Await, K::Lambda,
                                    K::Yield,  K::False, K::None,    K::True,    K::Case,   K::Lazy,
                                    K::Match,  K::Type};
// The tokens after `match` that also continue an expression `match...`.
constexpr TokenSet kAmbiguousSubjectStart = {K::Lpar, K::Lsqb, K::Plus, K::Minus, K::Star};

// `match subject:` read as a statement's head: a match statement without
// its cases.
[[gnu::noinline]] PyStmt parse_match_head(PyParser& parser) {
  parser.bump(K::Match);
  PyExpr subject = parser.parse_match_subject();
  parser.expect(K::Colon);
  return StmtMatch{.subject = std::move(subject)};
}

// `match` followed by `(`, `[`, `+`, `-` or `*`: the head of a match
// statement when the subject is followed by `:` and a newline (or by the
// newline and indented `case` of a statement whose colon is missing).
// Otherwise nothing is left of the attempt, and the line is the simple
// statement that begins with the name `match`.
[[gnu::noinline]] PyStmt try_match_head(PyParser& parser) {
  const ParserCheckpoint checkpoint = parser.checkpoint();
  parser.bump(K::Match);
  PyExpr subject = parser.parse_match_subject();
  if (parser.at(K::Newline) && parser.peek2() == std::pair{K::Indent, K::Case}) {
    parser.add_error(PyParseErrorType::expected_token(K::Colon, K::Newline), parser.current_token_range());
  } else if (parser.at(K::Colon) && parser.peek() == K::Newline) {
    parser.bump(K::Colon);
  } else {
    parser.rewind(checkpoint);
    return parser.parse_terminated_simple_statement();
  }
  return StmtMatch{.subject = std::move(subject)};
}

// `case pattern if guard:`, pushed on `cases` without its body.
[[gnu::noinline]] void push_case_header(PyParser& parser, std::vector<MatchCase>& cases) {
  parser.bump(K::Case);
  const TextSize pattern_start = parser.node_start();
  Pattern pattern = parser.parse_match_pattern(AllowStarPattern::Allowed);
  if (parser.at(K::Comma))
    pattern = parser.parse_sequence_match_pattern(std::move(pattern), pattern_start,
                                                  SequenceMatchPatternParentheses::Bare);
  else if (pattern.is<PatternMatchStar>())
    parser.add_error(ErrTag::StarPatternNotAllowed, pattern.range());
  OptBox<PyExpr> guard;
  if (parser.eat(K::If)) {
    if (parser.at_expr())
      guard = parser.parse_named_expression_or_higher(Ctx{}).expr;
    else
      parser.add_error(ErrTag::ExpectedExpression, parser.current_token_range());
  }
  parser.expect(K::Colon);
  cases.push_back(MatchCase{.pattern = std::move(pattern), .guard = std::move(guard)});
}

}  // namespace

PyStmt PyParser::parse_match_statement() {
  const auto [next, after] = peek2();
  const bool statement = kSubjectStart.contains(next) || (next == K::Not && after != K::In);
  if (!statement && !kAmbiguousSubjectStart.contains(next)) return parse_terminated_simple_statement();
  const TextRange keyword = current_token_range();
  PyStmt match = statement ? parse_match_head(*this) : try_match_head(*this);
  if (!match.is<StmtMatch>()) return match;
  StmtMatch& match_statement = match.as<StmtMatch>();
  match_statement.cases = parse_match_body();
  match_statement.range = node_range(keyword.start());
  add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{0, 0}, keyword);
  return match;
}

PyExpr PyParser::parse_match_subject() {
  const TextSize start = node_start();
  ExprResult first = parse_named_expression_or_higher(kSubjectElement);
  if (!at(K::Comma)) {
    if (first.expr.is<ExprStarred>() && !first.in_parentheses)
      add_error(ErrTag::StarredNotAllowed, first.expr.range());
    return std::move(first.expr);
  }
  bump(K::Comma);
  const size_t base = expression_stack_.size();
  expression_stack_.push_back(std::move(first.expr));
  parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::TupleElements, 1}, [this] { return at_expr(); },
      [this] { return at_ts(token_sets::kSequenceEnd); },
      [this] { expression_stack_.push_back(parse_named_expression_or_higher(kSubjectElement).expr); });
  return ExprTuple{
      .range = node_range(start), .elts = take_expressions(base), .ctx = ExprContext::Load, .parenthesized = false};
}

ThinList<MatchCase> PyParser::parse_match_body() {
  expect(K::Newline);
  if (!eat(K::Indent)) add_error("Expected an indented block after `match` statement", current_token_range());
  std::vector<MatchCase>& cases = statement_stacks_.cases;
  const size_t base = cases.size();
  if (!at(K::Case)) {
    add_error("Expected `case` block", current_token_range());
  } else {
    // Each case's header is pushed first and its body added by index, as
    // the cases of `match` statements in the body go above it.
    ParserProgress progress;
    while (at(K::Case)) {
      progress.check(*this);
      const TextSize start = node_start();
      const size_t index = cases.size();
      push_case_header(*this, cases);
      ThinList<PyStmt> body = parse_block(ClauseKind::Case);
      cases[index].body = std::move(body);
      cases[index].range = node_range(start);
    }
  }
  expect(K::Dedent);
  return take_above(cases, base);
}

}  // namespace vesk
