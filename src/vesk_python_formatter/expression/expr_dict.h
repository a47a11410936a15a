// Dict displays and dict comprehensions: the braces, the comments that
// follow the opening brace, and the items or the key, value and clauses
// inside.
#pragma once

#include "vesk_python_formatter/context.h"

namespace vesk {

/// `{}` or `{k: v, **m}`.
FormatResult format_dict(PyFormatter& f, const ExprDict& dict);
/// `{k: v for ...}` and `{**m for ...}`.
FormatResult format_dict_comprehension(PyFormatter& f, const ExprDictComp& comprehension);

}  // namespace vesk
