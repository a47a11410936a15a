// A parsed module as JSON in CPython's `ast` vocabulary, for comparing our
// parser with CPython's on real files.
#pragma once

#include <string>
#include <string_view>

#include "vesk_python_ast/mod.h"
#include "vesk_python_ast/token.h"

namespace vesk::tools {

/// Writes `module` (parsed from `source`, with its `tokens`) as one JSON
/// object: `{"_type": "Module", "body": [...], "type_ignores": []}` with
/// CPython 3.11's node and field names, and on every node CPython positions,
/// `lineno`, `col_offset`, `end_lineno`, `end_col_offset` (1-based lines,
/// 0-based UTF-8 byte columns; `\n`, `\r\n` and `\r` end lines, and a
/// byte-order mark does not count).
///
/// Constants are JSON values, except those JSON cannot hold exactly:
/// `{"_bytes": hex}`, `{"_complex": [real, imag]}`, `{"_ellipsis": true}`,
/// and `{"_int": decimal}` for integers of 2**53 or more. Two nodes are
/// placed at CPython's anchors rather than ours: a decorated `def` or
/// `class` starts at its `async`, `def` or `class` keyword, and a call's sole
/// bare generator argument spans the call's parentheses. Syntax newer than
/// 3.11 uses the names of the CPython version that added it; `type_params`
/// is written only when present.
///
/// Recursion follows the tree, whose depth the parser's nesting budget
/// bounds.
std::string module_json(const ModModule& module, std::string_view source, const PyTokens& tokens);

/// The decimal text of the integer literal `text` (any base, underscores
/// allowed), e.g. "0x_10" gives "16".
std::string integer_literal_decimal(std::string_view text);

}  // namespace vesk::tools
