// The sandbox functions that rewritten expressions call, and the building of
// those calls as syntax-tree nodes.
//
// Every sandbox call has the form `name(context, source, (start, end), ...)`:
// the names `context` and `source`, which the evaluator of the output
// supplies, then the range of the replaced node as a pair of integer literals,
// then the node's own arguments and keywords. Every node built for one call
// carries that same range, which is already corrected to the caller's text.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "vesk_python_ast/expr.h"

namespace tolvo::safe_eval {

/// The sandbox functions, by what they replace.
enum class SandboxFunction : uint8_t {
  Variable,       // a name read: the name as a string
  Call,           // a call: the callee, its arguments and keywords
  Attribute,      // `value.attr`: the value, the attribute name
  Subscript,      // `value[slice]`: the value, the slice
  Assign,         // `name := value`: the name, the value
  Slice,          // `lower:upper:step`: the three parts, `None` when absent
  Format,         // an f-string: the format text, one tuple per field
  Template,       // a t-string: one argument per element
  Interpolation,  // a t-string field: value, '', conversion, format spec
};

/// The name the output calls `function` by.
std::string_view sandbox_function_name(SandboxFunction function);

/// Whether `name` is one the output relies on: a sandbox function or one of
/// `context` and `source`. An expression may not bind such a name itself.
bool is_sandbox_name(std::string_view name);

/// A string literal of one part holding `text`, with no prefix and no quote
/// flag (the generator picks the quotes), over `range`.
vesk::PyExpr make_string(std::string_view text, vesk::TextRange range);
/// The `None` literal over `range`.
vesk::PyExpr make_none(vesk::TextRange range);

/// An argument list that starts with the three common arguments of a call over
/// `range`, with room for `own` more.
vesk::ThinList<vesk::PyExpr> sandbox_arguments(vesk::TextRange range, uint32_t own);

/// The call of `function` with `arguments` (made by `sandbox_arguments`, with
/// the node's own arguments appended) and the node's own `keywords`.
vesk::PyExpr make_sandbox_call(SandboxFunction function, vesk::TextRange range,
                               vesk::ThinList<vesk::PyExpr> arguments, vesk::ThinList<vesk::Keyword> keywords = {});

/// The call of `function` over `range` whose own arguments are `own`, in
/// order, and which has no keywords.
template <class... Own>
vesk::PyExpr make_sandbox_call(SandboxFunction function, vesk::TextRange range, Own&&... own) {
  vesk::ThinList<vesk::PyExpr> arguments = sandbox_arguments(range, sizeof...(Own));
  (arguments.emplace_back(std::forward<Own>(own)), ...);
  return make_sandbox_call(function, range, std::move(arguments));
}

}  // namespace tolvo::safe_eval
