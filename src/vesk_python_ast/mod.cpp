// The root union's special members.
#include "vesk_python_ast/mod.h"

#include "vesk_python_ast/node_union_impl.h"

namespace vesk {

template class NodeUnion<ModKind, ModModule, ModExpression>;

}  // namespace vesk
