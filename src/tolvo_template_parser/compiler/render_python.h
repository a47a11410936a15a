// Python source text of code-generation values, and the module text of a
// compiled template.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "tolvo_template_parser/code_node.h"

namespace tolvo::template_parser {

/// The most brackets the module text may nest: the Python tokenizer refuses
/// a source with more open brackets at once.
inline constexpr size_t kMaxPythonBracketDepth = 200;

/// The Python source text of `node`:
/// - `Code` as is; `Int` in decimal; `Bool` as `True` or `False`;
/// - `Text` between triple double quotes with backslash, double quote, CR
///   and NUL escaped (`\\`, `\"`, `\r`, `\x00`), every other character kept,
///   line feeds included;
/// - `Str` between double quotes with backslash, double quote, CR, LF and NUL
///   escaped, so that no text can end the string early or span lines;
/// - `Tuple` and `List` as displays whose items each end in a comma
///   (`(a,)`, `[a, b,]`, `()`, `[]`), `Call` as `name(a, b)`.
/// Nested values are written with an explicit stack, whatever their depth.
std::string render_code_node(const CodeNode& node);

/// The Python list display of `nodes`, as `render_code_node` writes a
/// `List` holding them.
std::string render_python_list(const std::vector<CodeNode>& nodes);

/// Appends `render_python_list(nodes)` to `out` and returns the deepest
/// nesting of brackets in it (the list's own `[` counts 1; brackets inside
/// strings do not count).
size_t append_python_list(std::string& out, const std::vector<CodeNode>& nodes);

/// The module text of a compiled template: a `generate_template()` function
/// whose body line assigns the list display of `nodes` to `body` and which
/// returns `body`. Consumes `nodes`. Fails, with a message, only when the
/// text would nest more than `kMaxPythonBracketDepth` brackets.
std::expected<std::string, std::string> generate_python_module(std::vector<CodeNode> nodes);

}  // namespace tolvo::template_parser
