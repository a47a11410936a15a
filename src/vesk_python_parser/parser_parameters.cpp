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

ThinList<ParameterWithDefault> PyParser::drain_parameters(size_t depth) {
  VESK_ASSERT(depth <= parameter_stack_.size());
  ThinList<ParameterWithDefault> list;
  list.reserve(static_cast<uint32_t>(parameter_stack_.size() - depth));
  for (size_t i = depth; i < parameter_stack_.size(); ++i) list.emplace_back(std::move(parameter_stack_[i]));
  parameter_stack_.erase(parameter_stack_.begin() + static_cast<std::ptrdiff_t>(depth), parameter_stack_.end());
  return list;
}

Parameter PyParser::parse_parameter(TextSize start, bool annotations_allowed, bool starred_annotation_allowed) {
  Identifier name = parse_identifier(Ctx{});
  OptBox<PyExpr> annotation;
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
      add_error(ErrTag::ExpectedExpression, current_token_range());
    }
  }
  return Parameter{.range = node_range(start), .name = std::move(name), .annotation = std::move(annotation)};
}

Parameters PyParser::parse_parameters(FunctionKind kind) {
  const bool is_function = kind == FunctionKind::FunctionDef;
  const TextSize start = node_start();
  if (is_function) expect(K::Lpar);

  const size_t base_depth = parameter_stack_.size();
  size_t keyword_only_depth = base_depth;
  size_t positional_only_end = base_depth;
  bool seen_default = false;
  bool seen_star = false;
  bool seen_bare_star = false;
  bool keyword_after_bare_star = false;
  bool seen_slash = false;
  bool positional_only_split = false;
  std::optional<TextRange> pending_bare_star;
  OptBox<Parameter> vararg;
  OptBox<Parameter> kwarg;

  const auto parse_element = [&] {
    if (kwarg) add_error(ErrTag::ParameterAfterVarKeyword, current_token_range());

    if (at(K::Star)) {
      const TextRange star = current_token_range();
      bump(K::Star);
      if (!seen_star) keyword_only_depth = parameter_stack_.size();
      seen_star = true;
      if (!at(K::Name) && !at_soft_keyword()) {
        if (seen_bare_star) add_error("Only one '*' separator allowed", star);
        if (vararg) add_error("Keyword-only parameter separator not allowed after '*' parameter", star);
        seen_bare_star = true;
        pending_bare_star = star;
        return;
      }
      Parameter parameter = parse_parameter(star.start(), is_function, /*starred_annotation_allowed=*/true);
      if (at(K::Equal)) add_error(ErrTag::VarParameterWithDefault, current_token_range());
      if (vararg || seen_bare_star) add_error("Only one '*' parameter allowed", node_range(star.start()));
      if (!vararg) vararg = std::move(parameter);
      pending_bare_star.reset();
      return;
    }

    if (at(K::Slash)) {
      const TextRange slash = current_token_range();
      bump(K::Slash);
      if (parameter_stack_.size() == base_depth && !vararg && !kwarg)
        add_error("Position-only parameter separator not allowed as first parameter", slash);
      if (seen_slash) {
        add_error("Only one '/' separator allowed", slash);
        if (vararg || seen_bare_star) add_error("'/' parameter must appear before '*' parameter", slash);
      } else {
        if (vararg || seen_bare_star) add_error("'/' parameter must appear before '*' parameter", slash);
        if (!seen_star) {
          positional_only_end = parameter_stack_.size();
          positional_only_split = true;
        }
        add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind{7, 0}, slash);
        seen_slash = true;
      }
      pending_bare_star.reset();
      return;
    }

    if (at(K::DoubleStar)) {
      const TextSize double_star = node_start();
      bump(K::DoubleStar);
      Parameter parameter = parse_parameter(double_star, is_function, /*starred_annotation_allowed=*/false);
      const TextRange range = node_range(double_star);
      if (kwarg) add_error("Only one '**' parameter allowed", range);
      if (at(K::Equal)) add_error(ErrTag::VarParameterWithDefault, current_token_range());
      if (seen_bare_star && !keyword_after_bare_star) add_error(ErrTag::ExpectedKeywordParameter, range);
      kwarg = std::move(parameter);
      pending_bare_star.reset();
      return;
    }

    // A plain parameter, with an optional default.
    const TextSize element_start = node_start();
    Parameter parameter = parse_parameter(element_start, is_function, /*starred_annotation_allowed=*/false);
    OptBox<PyExpr> default_value;
    if (eat(K::Equal)) {
      if (at_expr()) {
        // Defaults of nested lambdas (`lambda a=lambda b=...`) nest without
        // any bracket, so each default takes a unit of the nesting budget.
        default_value = descend([this] { return parse_conditional_expression(Ctx{}); }).expr;
      } else {
        add_error(ErrTag::ExpectedExpression, current_token_range());
      }
    }
    ParameterWithDefault record{
        .range = node_range(element_start), .parameter = std::move(parameter), .default_ = std::move(default_value)};
    if (record.default_ || !seen_default) {
      if (record.default_) seen_default = true;
      if (seen_bare_star) keyword_after_bare_star = true;
    } else if (seen_bare_star) {
      keyword_after_bare_star = true;
    } else if (!vararg) {
      add_error(ErrTag::NonDefaultAfterDefault, record.range);
    }
    parameter_stack_.push_back(std::move(record));
    pending_bare_star.reset();
  };

  parse_comma_separated_list(
      RecoveryContextKind{RecoveryContextKind::Tag::ParameterList, static_cast<uint8_t>(is_function ? 1 : 0)},
      [this] { return at(K::Name) || at_soft_keyword() || at(K::Star) || at(K::Slash) || at(K::DoubleStar); },
      [this, is_function] { return at(is_function ? K::Rpar : K::Colon); }, parse_element);

  if (pending_bare_star) add_error(ErrTag::ExpectedKeywordParameter, *pending_bare_star);
  if (is_function) expect(K::Rpar);

  ThinList<ParameterWithDefault> kwonlyargs;
  if (seen_star) kwonlyargs = drain_parameters(keyword_only_depth);
  ThinList<ParameterWithDefault> args;
  ThinList<ParameterWithDefault> posonlyargs;
  if (positional_only_split) {
    args = drain_parameters(positional_only_end);
    posonlyargs = drain_parameters(base_depth);
  } else if (seen_slash) {
    posonlyargs = drain_parameters(base_depth);
  } else {
    args = drain_parameters(base_depth);
  }
  return Parameters{.range = node_range(start),
                    .posonlyargs = std::move(posonlyargs),
                    .args = std::move(args),
                    .vararg = std::move(vararg),
                    .kwonlyargs = std::move(kwonlyargs),
                    .kwarg = std::move(kwarg)};
}

}  // namespace vesk
