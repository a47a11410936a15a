// Parameter lists and lambda bodies.
#include "vesk_python_formatter/other/parameters.h"

#include <algorithm>
#include <string>

#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/comments/placement.h"
#include "vesk_python_formatter/expression/expression.h"
#include "vesk_python_formatter/other/parameter_with_default.h"
#include "vesk_python_trivia/tokenizer.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using E = FormatElement;

bool has_parameters(const Parameters& p) {
  return !p.posonlyargs.empty() || !p.args.empty() || p.vararg || !p.kwonlyargs.empty() || p.kwarg;
}

// The list holds a single ordinary parameter, a lone `*args` or a lone
// `**kwargs`: no group of its own.
bool is_single_parameter(const Parameters& p) {
  // A positional-only parameter brings a "/" and a keyword-only one a "*" or `*args`, so neither
  // is ever alone in the list. Otherwise the sum decides: `*args` gives 0 + 1 + 0 = 1, while `a,
  // *args` gives 2.
  if (!p.posonlyargs.empty() || !p.kwonlyargs.empty()) return false;
  return p.args.size() + (p.vararg ? 1 : 0) + (p.kwarg ? 1 : 0) == 1;
}

// The end-of-line comment that follows the opening parenthesis: the first
// dangling comment when only trivia and opening brackets precede it.
bool is_parenthesis_comment(const SourceComment& comment, const Parameters& parameters, std::string_view source) {
  // The position test also keeps the token range below from running backwards.
  if (comment.is_own_line() || comment.slice.start < parameters.range.start()) return false;
  SimpleTokenizer tokens = simple_tokenizer_new(source, TextRange(parameters.range.start(), comment.slice.start));
  // For `(  # note` the scan meets only "(" and answers true; for `(a,  # note` it stops at `a`
  // and answers false.
  while (std::optional<SimpleToken> token = tokens.next_simple_token()) {
    if (is_trivia(token->kind)) continue;
    if (token->kind != SimpleTokenKind::LParen && token->kind != SimpleTokenKind::LBracket &&
        token->kind != SimpleTokenKind::LBrace)
      return false;
  }
  return true;
}

// Used only for the messages of stop() when the tokens after the list are unexpected.
std::string token_debug_text(const std::optional<SimpleToken>& token) {
  if (!token) return "None";
  return "Some(SimpleToken { kind: " + std::string(debug_name(token->kind)) +
         ", range: " + to_string(token->range) + " })";
}

// Takes the tokenizer by reference and consumes what it reads, so successive calls step through
// the significant tokens.
std::optional<SimpleToken> next_non_trivia(SimpleTokenizer& tokens) {
  while (std::optional<SimpleToken> token = tokens.next_simple_token())
    if (!is_trivia(token->kind)) return token;
  return std::nullopt;
}

// Whether `comment` stands in `span`: an own-line comment before the
// separator, an end-of-line comment after it.
bool in_separator_span(const SourceComment& comment, const std::optional<SeparatorSpan>& span) {
  // Without a separator in the source no comment can belong to it, so the caller's check rejects
  // the comment.
  if (!span) return false;
  if (comment.is_own_line())
    return comment.slice.start >= span->before_end && comment.slice.end <= span->token.start();
  return comment.slice.start >= span->token.end() && comment.slice.end <= span->after_start;
}

}  // namespace

FormatResult format_parameter_separator(PyFormatter& f, std::string_view text,
                                        std::span<const SourceComment> comments) {
  // The binary search relies on the comments being ordered with the own-line ones first. Two
  // own-line comments and one at a line end give a split of 2: two go before the separator, one
  // after it.
  const auto split = std::partition_point(comments.begin(), comments.end(),
                                          [](const SourceComment& c) { return c.is_own_line(); });
  const size_t own_line = static_cast<size_t>(split - comments.begin());
  TOLVO_TRY_VOID(format_leading_comments(f, comments.first(own_line)));
  f.write_element(E::static_text(text));
  return format_trailing_comments(f, comments.subspan(own_line));
}

bool parameters_trailing_comma(const Parameters& p, std::string_view source) {
  // Tries the kinds from last to first in source order, so `last_end` is the end of the parameter
  // that comes last in the text.
  TextSize last_end = 0;
  if (p.kwarg) {
    last_end = p.kwarg->range.end();
  } else if (!p.kwonlyargs.empty()) {
    last_end = p.kwonlyargs[p.kwonlyargs.size() - 1].range.end();
  } else if (p.vararg) {
    last_end = p.vararg->range.end();
  } else if (!p.args.empty()) {
    last_end = p.args[p.args.size() - 1].range.end();
  } else if (!p.posonlyargs.empty()) {
    last_end = p.posonlyargs[p.posonlyargs.size() - 1].range.end();
  } else {
    return false;
  }
  SimpleTokenizer tokens = simple_tokenizer_starts_at(last_end, source);
  // When "/" ends the list, the last parameter is followed by ", /", whose comma is not a trailing
  // one. Both tokens are consumed first: in `(a, /,)` the next token is then a comma and the
  // answer is true, in `(a, /)` it is ")" and the answer is false.
  const bool slash_last = !p.posonlyargs.empty() && p.args.empty() && !p.vararg && p.kwonlyargs.empty() && !p.kwarg;
  if (slash_last) {
    const std::optional<SimpleToken> comma = next_non_trivia(tokens);
    if (!comma || comma->kind != SimpleTokenKind::Comma)
      stop("The last positional only argument must be separated by a `,` from the positional only parameters "
           "separator `/` but found '" + token_debug_text(comma) + "'");
    const std::optional<SimpleToken> slash = next_non_trivia(tokens);
    if (!slash || slash->kind != SimpleTokenKind::Slash)
      stop("The positional argument separator must be present for a function that has positional only "
           "parameters but found '" + token_debug_text(slash) + "'");
  }
  const std::optional<SimpleToken> token = next_non_trivia(tokens);
  if (!token) stop("There must be a token after the argument list");
  return token->kind == SimpleTokenKind::Comma;
}

FormatResult parameters_content(PyFormatter& f, const Parameters& p, ParameterListStyle style,
                                std::span<const SourceComment> separator_comments) {
  const PythonFormatContext& context = f.context();
  const auto [slash_span, star_span] = parameter_separator_scan(context.source, p);
  // Outside any parentheses a line break would end the statement, so a bare lambda list there is
  // separated by plain spaces.
  const bool breakable = context.node_level.is_parenthesized();
  bool first = true;
  // The comma is written before each item but the first, which spares every branch below from
  // knowing whether anything follows. `first` also records, for the end of the function, whether
  // anything was written at all.
  auto separate = [&](PyFormatter& inner) {
    if (!first) {
      inner.write_element(E::static_text(","));
      inner.write_element(breakable ? E::line(LineMode::SpaceOrBreak) : E::space());
    }
    first = false;
  };
  for (const ParameterWithDefault& parameter : p.posonlyargs) {
    separate(f);
    TOLVO_TRY_VOID(format_parameter_with_default(f, parameter));
  }
  // Comments are taken off the front as their separator is reached. Those of "/" come before those
  // of "*" in the source, so they form a prefix, and what is left must belong to the bare "*".
  std::span<const SourceComment> remaining = separator_comments;
  if (!p.posonlyargs.empty()) {
    const auto split = std::partition_point(remaining.begin(), remaining.end(),
                                            [&](const SourceComment& c) { return in_separator_span(c, slash_span); });
    const size_t slash_count = static_cast<size_t>(split - remaining.begin());
    separate(f);
    TOLVO_TRY_VOID(format_parameter_separator(f, "/", remaining.first(slash_count)));
    remaining = remaining.subspan(slash_count);
  }
  // Stops instead of dropping a comment silently. Without a bare "*" no span matches, so a single
  // leftover comment that is not yet formatted is enough to stop.
  for (const SourceComment& comment : remaining) {
    if (!comment.formatted && !in_separator_span(comment, star_span))
      stop("Unexpected dangling comment type in function parameters");
  }
  for (const ParameterWithDefault& parameter : p.args) {
    separate(f);
    TOLVO_TRY_VOID(format_parameter_with_default(f, parameter));
  }
  const SharedComments comments = context.comments;
  // `*args` already marks where keyword-only parameters begin, so the bare "*" is written only
  // when there is no vararg but keyword-only parameters follow.
  if (p.vararg) {
    separate(f);
    // Leading comments have to go out before the star: format_parameter runs after it, and a
    // comment written there would come between "*" and the name. The same holds for "**" below.
    TOLVO_TRY_VOID(format_leading_comments(f, comments->leading_comments(NodeRef(*p.vararg))));
    f.write_element(E::static_text("*"));
    TOLVO_TRY_VOID(format_parameter(f, *p.vararg));
  } else if (!p.kwonlyargs.empty()) {
    separate(f);
    TOLVO_TRY_VOID(format_parameter_separator(f, "*", remaining));
  }
  for (const ParameterWithDefault& parameter : p.kwonlyargs) {
    separate(f);
    TOLVO_TRY_VOID(format_parameter_with_default(f, parameter));
  }
  if (p.kwarg) {
    separate(f);
    TOLVO_TRY_VOID(format_leading_comments(f, comments->leading_comments(NodeRef(*p.kwarg))));
    f.write_element(E::static_text("**"));
    TOLVO_TRY_VOID(format_parameter(f, *p.kwarg));
  }
  if (first) return {};
  // A bare list gets a comma only if the source has one; it is not added when the list breaks.
  if (style == ParameterListStyle::Bare) {
    if (parameters_trailing_comma(p, context.source)) f.write_element(E::static_text(","));
    return {};
  }
  // This comma is printed only when the enclosing group is expanded, so a list that fits on one
  // line ends without it.
  f.write_element(E::start_conditional_content(Condition{GroupId::None, PrintMode::Expanded}));
  f.write_element(E::static_text(","));
  f.write_element(E::end(TagKind::ConditionalContent));
  // A comma after the last parameter in the source asks for one parameter per line, and the hard
  // line forces that break even if the list would fit. The option to ignore such commas turns this
  // off.
  if (!context.options.ignores_magic_trailing_comma() && parameters_trailing_comma(p, context.source))
    f.write_element(E::line(LineMode::Hard));
  return {};
}

FormatResult format_parameters(PyFormatter& f, const Parameters& parameters, ParameterListStyle style) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(parameters));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  std::span<const SourceComment> dangling = own.dangling;
  const SourceComment* parenthesis_comment = nullptr;
  // The comment after "(" is taken out of the list before parameters_content sees it, because that
  // function stops at a comment that belongs to neither separator.
  if (!dangling.empty() && is_parenthesis_comment(dangling.front(), parameters, f.context().source)) {
    parenthesis_comment = &dangling.front();
    dangling = dangling.subspan(1);
  }
  auto content = [&](PyFormatter& inner) { return parameters_content(inner, parameters, style, dangling); };
  if (style == ParameterListStyle::Bare) {
    f.write_element(E::start_group(GroupId::None, GroupMode::Flat));
    TOLVO_TRY_VOID(content(f));
    f.write_element(E::end(TagKind::Group));
    // Hands over the full dangling list, not the shortened one, so a first comment that was taken
    // out above is included.
    TOLVO_TRY_VOID(format_dangling_comments(f, own.dangling));
    return format_trailing_comments(f, own.trailing);
  }
  // Entered only after the bare case has returned: a lambda's list must keep the caller's node
  // level, which parameters_content reads to decide whether it may break.
  NodeLevelScope level(f, NestingLevel::inside_parentheses());
  if (!has_parameters(parameters)) {
    TOLVO_TRY_VOID(format_empty_parenthesized(f, "(", own.dangling, ")"));
    return format_trailing_comments(f, own.trailing);
  }
  f.write_element(E::static_text("("));
  // Written before the indented block starts, which keeps the comment on the line of the opening
  // parenthesis.
  if (parenthesis_comment != nullptr && !parenthesis_comment->formatted) {
    TOLVO_TRY_VOID(trailing_end_of_line_comment(f, *parenthesis_comment));
    parenthesis_comment->mark_formatted();
  }
  auto grouped = [&](PyFormatter& inner) -> FormatResult {
    // Without a group of its own, a lone parameter breaks together with whatever group surrounds
    // the list.
    if (is_single_parameter(parameters)) return content(inner);
    inner.write_element(E::start_group(GroupId::None, GroupMode::Flat));
    TOLVO_TRY_VOID(content(inner));
    inner.write_element(E::end(TagKind::Group));
    return {};
  };
  TOLVO_TRY_VOID(indented_block(f, grouped, IndentBreaks::Soft));
  f.write_element(E::static_text(")"));
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_lambda_body(PyFormatter& f, const PyExpr& body, std::span<const SourceComment> dangling,
                                ParenthesesNeed need) {
  const PythonFormatContext& context = f.context();
  const LeadingDanglingTrailing own = context.comments->leading_dangling_trailing(expr_as_node(body));
  if (!dangling.empty()) {
    // The order is the reverse of that at a separator: end-of-line comments come first, then
    // own-line ones.
    const auto split = std::partition_point(dangling.begin(), dangling.end(),
                                            [](const SourceComment& c) { return !c.is_own_line(); });
    const size_t end_of_line = static_cast<size_t>(split - dangling.begin());
    // The source's parentheses already hold the body's leading comments, so the lambda's comments
    // stay in front of them. If one of those is on its own line, a hard line follows, so that the
    // "(" does not land on the comment's line.
    if (has_source_parentheses(body, context) && !own.leading.empty()) {
      TOLVO_TRY_VOID(format_trailing_comments(f, dangling));
      f.write_element(end_of_line == dangling.size() ? E::space() : E::line(LineMode::Hard));
      return maybe_parenthesize_expression(f, body, ParenthesesMode::Always);
    }
    // New parentheses give the comments a place. With one end-of-line and one own-line comment,
    // `end_of_line` is 1: the first follows "(", the second goes above the body in the indented
    // block. The body is then written with mode Never, since the parentheses are already there.
    f.write_element(E::space());
    f.write_element(E::static_text("("));
    TOLVO_TRY_VOID(format_trailing_comments(f, dangling.first(end_of_line)));
    auto inside = [&](PyFormatter& inner) -> FormatResult {
      TOLVO_TRY_VOID(format_leading_comments(inner, dangling.subspan(end_of_line)));
      return maybe_parenthesize_expression(inner, body, ParenthesesMode::Never);
    };
    {
      NodeLevelScope level(f, NestingLevel::inside_parentheses());
      TOLVO_TRY_VOID(indented_block(f, inside, IndentBreaks::Hard));
    }
    f.write_element(E::static_text(")"));
    return {};
  }
  const bool own_line_trailing = std::any_of(own.trailing.begin(), own.trailing.end(),
                                             [](const SourceComment& c) { return c.is_own_line(); });
  // Such comments take up lines of their own, which is valid Python only inside parentheses.
  // End-of-line trailing comments do not force them.
  if (!own.leading.empty() || own_line_trailing)
    return maybe_parenthesize_expression(f, body, ParenthesesMode::Always);
  auto bare = [&](PyFormatter& inner) { return maybe_parenthesize_expression(inner, body, ParenthesesMode::Never); };
  switch (need) {
    case ParenthesesNeed::IfMultiline:
      return breaking_parentheses_group(f, bare, true);
    case ParenthesesNeed::Required:
      return maybe_parenthesize_expression(f, body, ParenthesesMode::Always);
    case ParenthesesNeed::BestFit:
    case ParenthesesNeed::NotNeeded:
      break;
  }
  if (body.kind() == ExprKind::Call || body.kind() == ExprKind::Subscript) {
    // All three variants contain the same body, so it is formatted once and replayed; formatting
    // it afresh for each would repeat work that also marks comments.
    const PyMemoizedContent<decltype(bare)> memoized(bare);
    const MemoizedResult& result = memoized_format(f, memoized);
    if (!result) return std::unexpected(result.error());
    // Content that must break anyway makes the groups around the lambda expand as well.
    if (*result && forces_break(std::span(&**result, 1))) f.write_element(E::expand_enclosing());
    auto expanded = [&](PyFormatter& inner) -> FormatResult {
      inner.write_element(E::start_group(GroupId::None, GroupMode::Expand));
      TOLVO_TRY_VOID(inner.write_fmt(memoized));
      inner.write_element(E::end(TagKind::Group));
      return {};
    };
    auto parenthesized = [&](PyFormatter& inner) -> FormatResult {
      inner.write_element(E::static_text("("));
      TOLVO_TRY_VOID(indented_block(inner, memoized, IndentBreaks::Hard));
      inner.write_element(E::static_text(")"));
      return {};
    };
    // The variants go from the most compact to the one with the most lines, so parentheses are
    // added only when neither earlier form fits.
    return format_best_fitting(f, BestFittingMode::FirstLineFits, memoized, expanded, parenthesized);
  }
  // A body such as `a + b` has no brackets to break inside, so parentheses are its only way onto
  // several lines. Other bodies can break within their own brackets and keep the parentheses they
  // have in the source.
  if (own_brackets_kind(body, context.comments.map()) == OwnBrackets::NoBrackets)
    return breaking_parentheses_group(f, bare, true);
  return maybe_parenthesize_expression(f, body, ParenthesesMode::AsInSource);
}

}  // namespace vesk
