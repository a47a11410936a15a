// Test helpers: an expression tree in the normalised text form that
// expression_oracle.py writes for CPython's tree, and the running of that
// script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vesk_python_ast/mod.h"

namespace vesk::testing {

/// `expr` as expression_oracle.py's `Dumper.expr` writes the same
/// expression: Kind[start:end](children...).
std::string oracle_dump(const PyExpr& expr);
/// A module as module_oracle.py writes CPython's: its statements joined by
/// ";", bodies as [s;s], an `elif` as an If nested in the orelse.
std::string oracle_dump(const ModModule& module);
/// One pattern in the form of `oracle_dump(const ModModule&)`.
std::string oracle_dump(const Pattern& pattern);
/// A parameter list in the form of a lambda's in `oracle_dump`, with each
/// annotation after its parameter as `:annotation`.
std::string oracle_dump(const Parameters& parameters);

/// One line of the oracle: the source and CPython's dump ("!" when CPython
/// rejects the source).
struct OracleCase {
  std::string source;
  std::string expected;
};

/// Runs expression_oracle.py with `arguments` and reads its lines. Fails the
/// test when the script cannot run or writes nothing.
std::vector<OracleCase> run_expression_oracle(const std::string& arguments);

}  // namespace vesk::testing
