// Test helpers: parse a source and describe the tree and errors as text.
#include "parse_helpers.h"

#include <gtest/gtest.h>

#include "oracle_dump.h"
#include "vesk_python_parser/parser_state.h"

namespace vesk::testing {

std::string describe_errors(const std::vector<PyParseError>& errors) {
  std::string out;
  for (const PyParseError& error : errors) {
    // The separator goes in front of every entry but the first, so an empty list gives an empty
    // string, which is what a SourceCase without errors is compared with.
    if (!out.empty()) out += "; ";
    out += to_string(error);
  }
  return out;
}

std::string describe_unsupported(const std::vector<UnsupportedSyntaxError>& records) {
  std::string out;
  for (const UnsupportedSyntaxError& record : records) {
    if (!out.empty()) out += "; ";
    out += std::to_string(record.kind.code) + "," + std::to_string(record.kind.payload) + "@" + to_string(record.range);
  }
  return out;
}

const PyExpr& ParsedSource::body() const { return *parsed.syntax.as<ModExpression>().body; }

// The reference reaches into parsed, so the ParsedSource has to outlive it.
const ModModule& ParsedSource::module() const { return parsed.syntax.as<ModModule>(); }

const PyStmt& ParsedSource::statement(uint32_t i) const {
  const ModModule& m = module();
  if (i >= m.body.size()) ADD_FAILURE() << "no statement " << i << " in " << tree;
  return m.body[i];
}

namespace {

ParsedSource parse_source(std::string_view source, Mode mode) {
  ParseOptions options = kDefaultExpressionOptions;
  options.mode = mode;
  ParsedSource out{parser_parse(parser_new_at(source, 0, options)), "", "", ""};
  // The mode decides which root the syntax holds, a ModModule for Module and Ipython and otherwise
  // a ModExpression, and the dump must ask for the matching one.
  const bool module = mode == Mode::Module || mode == Mode::Ipython;
  out.tree = module ? oracle_dump(out.module()) : oracle_dump(out.body());
  out.errors = describe_errors(out.parsed.errors);
  out.unsupported = describe_unsupported(out.parsed.unsupported_syntax_errors);
  return out;
}

void expect_source(const SourceCase& c, Mode mode) {
  // All rows of a table fail at the same lines below, so the trace names the row. PrintToString
  // keeps a multi-line source on one line by escaping its newlines.
  SCOPED_TRACE(::testing::Message() << "source: " << ::testing::PrintToString(std::string(c.source)));
  const ParsedSource parsed = parse_source(c.source, mode);
  // An empty tree is skipped, but the errors are compared in any case, so a row with both left
  // empty still demands a parse without errors.
  if (!c.tree.empty()) {
    EXPECT_EQ(parsed.tree, c.tree);
  }
  EXPECT_EQ(parsed.errors, c.errors);
}

}  // namespace

ParsedSource parse_expression(std::string_view source, Mode mode) { return parse_source(source, mode); }

ParsedSource parse_module(std::string_view source, Mode mode) { return parse_source(source, mode); }

void expect_parses(const SourceCase& c) { expect_source(c, Mode::Expression); }

void expect_module_parses(const SourceCase& c) { expect_source(c, Mode::Module); }

}  // namespace vesk::testing
