// One parameter: its name and annotation, and the default after "=" (no
// spaces around it without an annotation, one on each side with one).
#pragma once

#include "vesk_python_formatter/context.h"

namespace vesk {

/// `name` or `name: annotation`, between the parameter's comments.
FormatResult format_parameter(PyFormatter& f, const Parameter& parameter);

/// `name=default` or `name: annotation = default`; a comment right after
/// "=" puts the default on the next line.
FormatResult format_parameter_with_default(PyFormatter& f, const ParameterWithDefault& parameter);

}  // namespace vesk
