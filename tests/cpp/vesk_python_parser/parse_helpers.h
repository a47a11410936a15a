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

/// A source parsed with the entry-point options (target 3.10, budget 202)
/// and a mode: the whole result, the tree in the oracle's form (the
/// expression, or the module as module_oracle.py writes CPython's) and the
/// errors and unsupported-syntax records described.
struct ParsedSource {
  PyParsed parsed;
  std::string tree;
  std::string errors;
  std::string unsupported;

  /// The expression of an expression parse.
  const PyExpr& body() const;
  /// The module of a module parse.
  const ModModule& module() const;
  /// The `i`th statement of a module parse, which must exist.
  const PyStmt& statement(uint32_t i) const;
};
using ParsedExpression = ParsedSource;
using ParsedModule = ParsedSource;

ParsedSource parse_expression(std::string_view source, Mode mode = Mode::Expression);
ParsedSource parse_module(std::string_view source, Mode mode = Mode::Module);

/// One table row: a source, the expected tree (not checked when empty) and
/// the expected errors.
struct SourceCase {
  std::string_view source;
  std::string_view tree;
  std::string_view errors = "";
};
using ExpressionCase = SourceCase;
using ModuleCase = SourceCase;

/// Parses `c.source` as an expression and checks its tree and errors.
void expect_parses(const SourceCase& c);
/// Parses `c.source` as a module and checks its tree and errors.
void expect_module_parses(const SourceCase& c);

}  // namespace vesk::testing
