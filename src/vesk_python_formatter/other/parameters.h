// Parameter lists, in the parentheses of a definition or bare after
// `lambda`: the parameters in source order with the `/` and `*` separators
// and the comments around them, the trailing comma; and the body of a lambda
// after its colon.
#pragma once

#include <cstdint>
#include <span>

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/expression/parentheses.h"

namespace vesk {

/// Where a parameter list is written.
enum class ParameterListStyle : uint8_t {
  WithParentheses = 0,  // a definition's list between "(" and ")"
  Bare = 1,             // a lambda's list, without brackets
};

/// Writes `parameters` with its comments in `style`. Inside parentheses the
/// list breaks one parameter per line with a trailing comma; a single
/// ordinary, `*args` or `**kwargs` parameter has no group of its own, so it
/// breaks with the enclosing group.
FormatResult format_parameters(PyFormatter& f, const Parameters& parameters, ParameterListStyle style);

/// Writes the parameters and separators of `parameters` and the trailing
/// comma; `separator_comments` are the list's dangling comments around the
/// `/` and the bare `*` (own-line ones before, end-of-line ones after each).
/// Stops with "Unexpected dangling comment type in function parameters" for
/// a comment that stands next to neither.
FormatResult parameters_content(PyFormatter& f, const Parameters& parameters, ParameterListStyle style,
                                std::span<const SourceComment> separator_comments);

/// Writes a `/` or `*` separator: own-line comments before it, end-of-line
/// comments after it.
FormatResult format_parameter_separator(PyFormatter& f, std::string_view text,
                                        std::span<const SourceComment> comments);

/// Whether the source has a comma after the last parameter of `parameters`
/// (after the `/` when that ends the list); false for an empty list. Stops
/// when the tokens after the list are not those of valid source.
bool parameters_trailing_comma(const Parameters& parameters, std::string_view source);

/// Writes the body of a lambda after its colon: `dangling` are the lambda's
/// dangling comments after the colon, `need` the body's need of parentheses
/// in the lambda. A body that is a call or subscript takes the first of three
/// variants that fits: as it is, with its own brackets broken, or inside new
/// parentheses.
FormatResult format_lambda_body(PyFormatter& f, const PyExpr& body, std::span<const SourceComment> dangling,
                                ParenthesesNeed need);

}  // namespace vesk
