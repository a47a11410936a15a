// The statement and type-parameter unions' special members.
#include "vesk_python_ast/stmt.h"

#include "vesk_python_ast/node_union_impl.h"

namespace vesk {

// Compiles the NodeUnion members defined in `node_union_impl.h` for both unions of `stmt.h`.
template class NodeUnion<StmtKind, StmtFunctionDef, StmtClassDef, StmtReturn, StmtDelete, StmtTypeAlias, StmtAssign,
                           StmtAugAssign, StmtAnnAssign, StmtFor, StmtWhile, StmtIf, StmtWith, StmtMatch, StmtRaise,
                           StmtTry, StmtAssert, StmtImport, StmtImportFrom, StmtGlobal, StmtNonlocal, StmtExpr,
                           StmtPass, StmtBreak, StmtContinue, StmtIpyEscapeCommand>;
// The argument list must equal that of TypeParamUnion, order included; a different order names a
// different type.
template class NodeUnion<TypeParamKind, TypeParamTypeVar, TypeParamTypeVarTuple, TypeParamParamSpec>;

}  // namespace vesk
