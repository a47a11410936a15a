// Test helpers: parse a source and describe the tree and errors as text.
#pragma once

#include <string>
#include <string_view>

#include "vesk_python_parser/parser.h"

namespace vesk::testing {

/// "text at a..b" of every error, joined by "; ".
std::string describe_errors(const std::vector<PyParseError>& errors);
/// "code,payload@a..b" of every record, joined by "; ".
std::string describe_unsupported(const std::vector<UnsupportedSyntaxError>& records);

/// One expression parsed with the entry-point options (or `mode`): the
/// whole result, the tree in the oracle's form and the errors described.
struct ParsedExpression {
  PyParsed parsed;
  std::string tree;
  std::string errors;
  std::string unsupported;

  const PyExpr& body() const;
};
ParsedExpression parse_expression(std::string_view source, Mode mode = Mode::Expression);

/// One table row: a source, the expected tree (not checked when empty) and
/// the expected errors.
struct ExpressionCase {
  std::string_view source;
  std::string_view tree;
  std::string_view errors = "";
};

/// Parses `c.source` and checks its tree and errors.
void expect_parses(const ExpressionCase& c);

/// A module parsed with `mode` (target 3.10, budget 202): the whole result,
/// the module in module_oracle.py's form and the errors described.
struct ParsedModule {
  PyParsed parsed;
  std::string tree;
  std::string errors;
  std::string unsupported;

  const ModModule& module() const;
  /// The `i`th statement of the module, which must exist.
  const PyStmt& statement(uint32_t i) const;
};
ParsedModule parse_module(std::string_view source, Mode mode = Mode::Module);

/// One table row for a module: a source, its expected tree (not checked
/// when empty) and its expected errors.
struct ModuleCase {
  std::string_view source;
  std::string_view tree;
  std::string_view errors = "";
};

/// Parses `c.source` as a module and checks its tree and errors.
void expect_module_parses(const ModuleCase& c);

}  // namespace vesk::testing
