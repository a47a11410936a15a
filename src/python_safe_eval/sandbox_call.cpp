// Building the calls of the sandbox functions.
#include "python_safe_eval/sandbox_call.h"

#include <algorithm>
#include <array>

namespace tolvo::safe_eval {

using namespace vesk;

namespace {

// Builds the nodes of sandbox calls and holds the names they use. `sandbox_arguments` starts a
// list with the common arguments, the caller appends its own, and `make_sandbox_call` puts the
// list under the function's name. The table is indexed by the value of `SandboxFunction`, so both
// must keep the same order. `is_sandbox_name` searches it too, so a name added here also becomes
// reserved.
constexpr std::array<std::string_view, 9> kFunctionNames = {
    "variable", "call", "attribute", "subscript", "assign", "slice", "format", "template", "interpolation",
};

PyExpr load_name(std::string_view id, TextRange range) {
  return ExprName{.range = range, .id = Name(id), .ctx = ExprContext::Load};
}

PyExpr integer(TextSize value, TextRange range) {
  return ExprNumberLiteral{.range = range, .value = Int::small(value)};
}

}  // namespace

std::string_view sandbox_function_name(SandboxFunction function) {
  return kFunctionNames[static_cast<size_t>(function)];
}

bool is_sandbox_name(std::string_view name) {
  return name == "context" || name == "source" ||
         std::find(kFunctionNames.begin(), kFunctionNames.end(), name) != kFunctionNames.end();
}

PyExpr make_string(std::string_view text, TextRange range) {
  return ExprStringLiteral{.range = range,
                           .value = StringLiteralValue::single(StringLiteral{.range = range, .value = Text(text)})};
}

PyExpr make_none(TextRange range) { return ExprNoneLiteral{.range = range}; }

ThinList<PyExpr> sandbox_arguments(TextRange range, uint32_t own) {
  ThinList<PyExpr> arguments;
  // The number of common arguments is fixed: `finish_fstring` writes its text at index 3, right
  // after them.
  arguments.reserve(3 + own);
  arguments.emplace_back(load_name("context", range));
  arguments.emplace_back(load_name("source", range));
  // For `b` in `a + b` this is the pair (4, 5), the end being exclusive.
  arguments.emplace_back(ExprTuple{.range = range,
                                   .elts = ThinList<PyExpr>::of(integer(range.start(), range),
                                                                integer(range.end(), range)),
                                   .ctx = ExprContext::Load});
  return arguments;
}

PyExpr make_sandbox_call(SandboxFunction function, TextRange range, ThinList<PyExpr> arguments,
                         ThinList<Keyword> keywords) {
  return ExprCall{.range = range,
                  .func = load_name(sandbox_function_name(function), range),
                  .arguments = Arguments{.range = range, .args = std::move(arguments), .keywords = std::move(keywords)}};
}

}  // namespace tolvo::safe_eval
