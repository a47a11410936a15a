// Type-parameter lists `[T: bound = default, *Ts, **P]` of type aliases,
// classes and functions.
#pragma once

#include "vesk_python_formatter/context.h"

namespace vesk {

/// Writes `params` with its comments: the parameters between "[" and "]",
/// one per line with a trailing comma when the list does not fit (or when the
/// source has a magic trailing comma). Returns the first `FormatError`.
FormatResult format_type_params(PyFormatter& f, const TypeParams& params);

/// Writes one type parameter with its comments: "*" or "**" for the variadic
/// kinds, the name, ": bound" and " = default" as the source has them.
FormatResult format_type_param(PyFormatter& f, const TypeParam& param);

}  // namespace vesk
