// Questions about a whole subtree that layouts ask before they choose: does a
// string expression span several source lines, does any node beneath a node
// carry a comment, where does a dict item begin and end. Pure queries over the
// tree, the source and the comments map; nothing here recurses per tree level.
#pragma once

#include <span>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// Whether the string-like expression `expr` (a string, bytes, f-string or
/// t-string literal; false for any other expression) spans source lines: a
/// triple-quoted part with a line break in its range, or an f-/t-string part
/// whose elements are multiline.
bool string_is_multiline(const PyExpr& expr, const PythonFormatContext& context);

/// Whether the elements of one f-/t-string part or format spec are
/// multiline: a literal element with a line break in a triple-quoted part, or
/// an interpolation that holds a comment, has a multiline format spec or a
/// debug text with a line break.
bool interpolated_elements_multiline(std::span<const InterpolatedStringElement> elements,
                                     const PythonFormatContext& context, bool triple_quoted);

/// Whether `node` or any node beneath it has a comment in `map`.
bool node_contains_comments(const CommentsMap& map, NodeRef node);

/// The range of a dict item: from its key (or, for a `**` entry, from the
/// unpacked expression) to the end of its value.
TextRange dict_item_range(const DictItem& item);

}  // namespace vesk
