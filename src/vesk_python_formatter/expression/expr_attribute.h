// The call, attribute and subscript rules: each settles an unresolved chain
// layout, groups the chain at its outermost member when it is fluent, and
// hands the member to its writer.
#pragma once

#include "vesk_python_formatter/context.h"
#include "vesk_python_formatter/other/arguments.h"

namespace vesk {

FormatResult format_call(PyFormatter& f, const ExprCall& call, MemberChainLayout layout);
FormatResult format_attribute(PyFormatter& f, const ExprAttribute& attribute, MemberChainLayout layout);
FormatResult format_subscript(PyFormatter& f, const ExprSubscript& subscript, MemberChainLayout layout);

}  // namespace vesk
