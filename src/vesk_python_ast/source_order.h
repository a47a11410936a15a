// The child nodes of a node, in the order they occur in the source.
#pragma once

#include <vector>

#include "vesk_python_ast/node_ref.h"

namespace vesk {

/// Appends to `out` the direct children of `node` in source order: every
/// expression, statement, pattern and companion record it holds, skipping
/// absent optional fields. Identifiers are leaves of their parent and are not
/// appended. Fields are taken in record order, except where the source order
/// differs:
///   - ExprIf: body, test, orelse (`body if test else orelse`);
///   - Arguments and PatternArguments: the positional entries, each preceded by
///     the keywords that start before it, then the remaining keywords;
///   - PatternMatchMapping: key 1, pattern 1, key 2, pattern 2, ... (as many
///     pairs as the shorter list holds);
///   - Parameters: in source order (see ParametersInSourceOrder).
/// A tree walk built on this keeps its own stack, so it never recurses on the
/// depth of the tree. Stops for no node.
void append_child_nodes(NodeRef node, std::vector<NodeRef>& out);

}  // namespace vesk
