// Parameter lists of lambdas and function definitions, with every ordering
// and count check.
#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;
using Ctx = ExprParseContext;
using ErrTag = PyParseErrorType::Tag;

}  // namespace

// Takes the records from `depth` upwards off the stack, so groups must be drained from the top
// down.
ThinList<ParameterWithDefault> PyParser::drain_parameters(size_t depth) {
  return take_above(parameter_stack_, depth);
}

// `start` comes from the caller, so the range can include a `*` or `**` that was consumed before
// the name.
Parameter PyParser::parse_parameter(TextSize start, bool annotations_allowed, bool starred_annotation_allowed) {
  Identifier name = parse_identifier(Ctx{});
  OptBox<PyExpr> annotation;
  // In a lambda the `:` ends the parameter list, so it must not be taken as the start of an
  // annotation.
  if (annotations_allowed && eat(K::Colon)) {
    if (at_expr()) {
      if (starred_annotation_allowed) {
        PyExpr value = parse_conditional_expression(Ctx{Ctx::STARRED_ALLOWED | Ctx::STARRED_RESTRICTED}).expr;
        if (value.is<ExprStarred>())
          add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{15, 0}, value.range());
        annotation = std::move(value);
      } else {
        annotation = parse_conditional_expression(Ctx{}).expr;
      }
    } else {
      // The parameter is kept without an annotation when nothing usable follows the colon.
      add_error(ErrTag::ExpectedExpression, current_token_range());
    }
  }
  return Parameter{.range = node_range(start), .name = std::move(name), .annotation = std::move(annotation)};
}

// The bookkeeping of one parameter list while it is parsed.
struct PyParser::ParameterListState {
  bool is_function = false;
  // Stack depth on entry. Lists nested in defaults share the stack, and records below this depth
  // belong to the outer lists.
  size_t base_depth = 0;
  // Stack depth at the first `*` or `*name`.
  size_t keyword_only_depth = 0;
  // Stack depth at the first valid `/`.
  size_t positional_only_end = 0;
  // Once set it stays set, so each later plain parameter is checked against it.
  bool seen_default = false;
  // Set by both a bare `*` and `*name`, unlike `seen_bare_star`.
  bool seen_star = false;
  bool seen_bare_star = false;
  bool keyword_after_bare_star = false;
  bool seen_slash = false;
  // Set by the first `/` when no star precedes it.
  bool positional_only_split = false;
  // The last bare `*` while no element has followed it.
  std::optional<TextRange> pending_bare_star;
  // The first `*name` is kept when there are several; for `**name` the last one replaces the
  // others.
  OptBox<Parameter> vararg;
  OptBox<Parameter> kwarg;
};

// Elements push plain parameters on one shared stack and note the depths where groups begin; the
// groups are cut apart at the end. For `(a, /, b, *, c)` from depth 0, `/` notes 1 and `*` notes
// 2, so `c` is drained from 2, `b` from 1 and `a` from 0.
Parameters PyParser::parse_parameters(FunctionKind kind) {
  const TextSize start = node_start();
  ParameterListState state;
  state.is_function = kind == FunctionKind::FunctionDef;
  // A lambda has no parentheses: its list ends at `:`, which is left for the caller.
  if (state.is_function) expect(K::Lpar);
  state.base_depth = parameter_stack_.size();
  state.keyword_only_depth = state.base_depth;
  state.positional_only_end = state.base_depth;

  const bool is_function = state.is_function;
  parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::ParameterList, static_cast<uint8_t>(is_function ? 1 : 0)},
      [this] { return at(K::Name) || at_soft_keyword() || at(K::Star) || at(K::Slash) || at(K::DoubleStar); },
      [this, is_function] { return at(is_function ? K::Rpar : K::Colon); },
      [this, &state] { parse_parameter_element(state); });

  // Still set only if the bare `*` had nothing after it, as in `(a, *)`.
  if (state.pending_bare_star) add_error(ErrTag::ExpectedKeywordParameter, *state.pending_bare_star);
  if (is_function) expect(K::Rpar);

  ThinList<ParameterWithDefault> kwonlyargs;
  // Keyword-only records lie on top and must leave first, or the drains below would take them as
  // well.
  if (state.seen_star) kwonlyargs = drain_parameters(state.keyword_only_depth);
  ThinList<ParameterWithDefault> args;
  ThinList<ParameterWithDefault> posonlyargs;
  if (state.positional_only_split) {
    args = drain_parameters(state.positional_only_end);
    posonlyargs = drain_parameters(state.base_depth);
  } else if (state.seen_slash) {
    // The first `/` came after a star, which is already reported. No split was noted, so
    // everything before the star becomes positional-only.
    posonlyargs = drain_parameters(state.base_depth);
  } else {
    args = drain_parameters(state.base_depth);
  }
  return Parameters{.range = node_range(start),
                    .posonlyargs = std::move(posonlyargs),
                    .args = std::move(args),
                    .vararg = std::move(state.vararg),
                    .kwonlyargs = std::move(kwonlyargs),
                    .kwarg = std::move(state.kwarg)};
}

void PyParser::parse_parameter_element(ParameterListState& state) {
  // The element is reported but still parsed and recorded, so later checks and the tree include
  // it.
  if (state.kwarg) add_error(ErrTag::ParameterAfterVarKeyword, current_token_range());
  if (at(K::Star)) {
    parse_star_parameter(state);
  } else if (at(K::Slash)) {
    parse_slash_separator(state);
  } else if (at(K::DoubleStar)) {
    parse_double_star_parameter(state);
  } else {
    parse_plain_parameter(state);
  }
}

[[gnu::noinline]] void PyParser::parse_star_parameter(ParameterListState& state) {
  const TextRange star = current_token_range();
  bump(K::Star);
  // Only the first star fixes the depth. In `(*, a, *b)` a second update would turn `a` into an
  // ordinary argument.
  if (!state.seen_star) state.keyword_only_depth = parameter_stack_.size();
  state.seen_star = true;
  // A `*` with no name after it is the bare separator. This path returns early, leaving the
  // pending star set for the next element to clear.
  if (!at(K::Name) && !at_soft_keyword()) {
    if (state.seen_bare_star) add_error("Only one '*' separator allowed", star);
    if (state.vararg) add_error("Keyword-only parameter separator not allowed after '*' parameter", star);
    state.seen_bare_star = true;
    state.pending_bare_star = star;
    return;
  }
  Parameter parameter = parse_parameter(star.start(), state.is_function, /*starred_annotation_allowed=*/true);
  // The default is reported, not parsed; the `=` is left to the list driver's recovery.
  if (at(K::Equal)) add_error(ErrTag::VarParameterWithDefault, current_token_range());
  if (state.vararg || state.seen_bare_star) add_error("Only one '*' parameter allowed", node_range(star.start()));
  if (!state.vararg) state.vararg = std::move(parameter);
  state.pending_bare_star.reset();
}

[[gnu::noinline]] void PyParser::parse_slash_separator(ParameterListState& state) {
  const TextRange slash = current_token_range();
  bump(K::Slash);
  // After `*args` or `**kwargs` the stack can be empty although `/` is not first, so those cases
  // are excluded.
  if (parameter_stack_.size() == state.base_depth && !state.vararg && !state.kwarg)
    add_error("Position-only parameter separator not allowed as first parameter", slash);
  const bool after_star = state.vararg || state.seen_bare_star;
  if (state.seen_slash) {
    add_error("Only one '/' separator allowed", slash);
    if (after_star) add_error("'/' parameter must appear before '*' parameter", slash);
  } else {
    if (after_star) add_error("'/' parameter must appear before '*' parameter", slash);
    // After a star the top of the stack holds keyword-only records, so the current depth would be
    // no valid end for the positional-only group.
    if (!state.seen_star) {
      state.positional_only_end = parameter_stack_.size();
      state.positional_only_split = true;
    }
    add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{7, 0}, slash);
    state.seen_slash = true;
  }
  state.pending_bare_star.reset();
}

[[gnu::noinline]] void PyParser::parse_double_star_parameter(ParameterListState& state) {
  const TextSize double_star = node_start();
  bump(K::DoubleStar);
  Parameter parameter = parse_parameter(double_star, state.is_function, /*starred_annotation_allowed=*/false);
  const TextRange range = node_range(double_star);
  if (state.kwarg) add_error("Only one '**' parameter allowed", range);
  if (at(K::Equal)) add_error(ErrTag::VarParameterWithDefault, current_token_range());
  // `**name` does not satisfy a bare `*`, so `(*, **kw)` is an error. Clearing the pending star
  // below keeps the end of the list from reporting it a second time.
  if (state.seen_bare_star && !state.keyword_after_bare_star) add_error(ErrTag::ExpectedKeywordParameter, range);
  state.kwarg = std::move(parameter);
  state.pending_bare_star.reset();
}

// A parameter that may have a default. The record is pushed first and its
// default parsed in place, so a default that nests further parameter lists
// (`lambda a=lambda b=...`) adds only this small frame per level.
void PyParser::parse_plain_parameter(ParameterListState& state) {
  const TextSize element_start = node_start();
  parameter_stack_.push_back(ParameterWithDefault{
      .parameter = parse_parameter(element_start, state.is_function, /*starred_annotation_allowed=*/false)});
  // An index rather than a reference, because a lambda in the default pushes on the same vector
  // and may reallocate it. That inner list drains its own records, so the index still names this
  // one.
  const size_t index = parameter_stack_.size() - 1;
  if (eat(K::Equal)) {
    if (at_expr()) {
      // Defaults of nested lambdas nest without any bracket, so each default
      // takes a unit of the nesting budget.
      PyExpr default_value = parse_guarded_conditional_expression();
      parameter_stack_[index].default_ = std::move(default_value);
    } else {
      // The default stays empty, so the ordering check treats `b=` like a parameter without one.
      add_error(ErrTag::ExpectedExpression, current_token_range());
    }
  }
  finish_plain_parameter(state, index, element_start);
}

// Runs after the default is parsed, so the range covers it.
[[gnu::noinline]] void PyParser::finish_plain_parameter(ParameterListState& state, size_t index,
                                                        TextSize element_start) {
  ParameterWithDefault& record = parameter_stack_[index];
  record.range = node_range(element_start);
  // After a default, a parameter without one is an error unless a star came before: `(a=1, b)` is
  // reported, while `(a=1, *, b)` and `(a=1, *args, b)` are accepted.
  if (record.default_ || !state.seen_default) {
    if (record.default_) state.seen_default = true;
    if (state.seen_bare_star) state.keyword_after_bare_star = true;
  } else if (state.seen_bare_star) {
    state.keyword_after_bare_star = true;
  } else if (!state.vararg) {
    add_error(ErrTag::NonDefaultAfterDefault, record.range);
  }
  state.pending_bare_star.reset();
}

}  // namespace vesk
