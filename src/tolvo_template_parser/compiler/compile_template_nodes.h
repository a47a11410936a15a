// The template compiler: a template's elements lowered to code-generation
// values that an expression language renders as source text.
#pragma once

#include <expected>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/code_node.h"
#include "tolvo_template_parser/compiler/compile_error.h"

namespace tolvo::template_parser {

/// The code values of a list of sibling elements, consumed by the call.
///
/// Static markup becomes `Text` values, adjacent texts merged into one;
/// expressions, control chains, slots, fills, components and elements with
/// dynamic attributes become calls of the runtime constructors (`ExprNode`,
/// `IfNode`, `ForNode`, `SlotNode`, `FillNode`, `ComponentNode`,
/// `ElementAttrsNode`, `ElementKeyNode` and the attribute constructors),
/// most of them taking the name `source` first. Directive attributes
/// (`c-if`, `c-for` and their chains) compile as the control tags they
/// stand for.
///
/// Bodies are compiled with an explicit stack: any nesting depth the
/// parser accepts is lowered in constant C stack. The first failure met in
/// document order ends the call, and nothing partial is returned.
std::expected<std::vector<CodeNode>, TemplateCompileError> compile_template_nodes(
    std::vector<TemplateElement> elements);

}  // namespace tolvo::template_parser
