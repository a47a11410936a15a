// PyMod: the root of one parse, a module body or a single expression.
#pragma once

#include "vesk_python_ast/stmt.h"

namespace vesk {

/// The statements of a module.
struct ModModule {
  NodeIndex node_index;
  TextRange range;
  ThinList<PyStmt> body;
};

/// One expression parsed on its own.
struct ModExpression {
  NodeIndex node_index;
  TextRange range;
  Box<PyExpr> body;
};

enum class ModKind : uint8_t { Module, Expression };

using PyModUnion = NodeUnion<ModKind, ModModule, ModExpression>;

/// The root of a parse (see PyExpr for the union operations).
class PyMod : public PyModUnion {
 public:
  using PyModUnion::PyModUnion;
  using PyModUnion::operator=;
};

}  // namespace vesk
