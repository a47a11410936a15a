// Slices: lower:upper:step, with spaces around a colon where a bound is not
// simple, and the comments that stand where a bound is missing.
#pragma once

#include "vesk_python_formatter/context.h"

namespace vesk {

FormatResult format_slice(PyFormatter& f, const ExprSlice& slice);

}  // namespace vesk
