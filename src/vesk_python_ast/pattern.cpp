// The pattern union's special members.
#include "vesk_python_ast/pattern.h"

#include "vesk_python_ast/node_union_impl.h"

namespace vesk {

template class NodeUnion<PatternKind, PatternMatchValue, PatternMatchSingleton, PatternMatchSequence,
                           PatternMatchMapping, PatternMatchClass, PatternMatchStar, PatternMatchAs, PatternMatchOr>;

}  // namespace vesk
