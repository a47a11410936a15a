// Replacement fields of f-strings and t-strings: a self-documenting field is
// copied as written; any other gets its bracket spacing, its expression (with
// the parentheses the source has), conversion and format spec, laid out flat
// or over lines by the enclosing part's layout.
//
// While a field's body is written the context records the enclosing part's
// flags (`interpolated_string_state`), so that strings inside it choose
// quotes that cannot end the enclosing string; the node level is "inside
// parentheses" between the braces. Both are restored on every path.
#pragma once

#include "vesk_python_formatter/context.h"

namespace vesk {

/// What a field needs of the part it stands in: the part's new flags and
/// whether its fields may break over lines.
struct InterpolationContext {
  TokenFlags flags;
  bool multiline = false;
};

/// Writes `element` with its braces.
FormatResult format_interpolated_element(PyFormatter& f, const InterpolatedElement& element,
                                         InterpolationContext context);

/// Writes the leading or trailing text of a debug text, line endings
/// normalised, as a copy with its width.
FormatResult write_debug_text(PyFormatter& f, std::string_view text);

/// Whether any field among `elements` has a line break in its source range.
bool interpolation_layout_multiline(std::span<const InterpolatedStringElement> elements,
                                    const PythonFormatContext& context);

}  // namespace vesk
