// The entry points of the Python parser, its options and its result.
//
// A parse never fails on bad input: syntax errors are data in the result,
// the tree always covers the input (missing pieces are placeholder names or
// absent optional fields), and only a broken internal invariant stops the
// call (`vesk::stop`). Two entry points narrow the result for callers that
// want a clean parse or nothing: `parse_python_expression` and
// `parse_with_options` return the first error instead of a result whenever
// there is one.
//
//   auto parsed = parse_python_expression("a + b");
//   if (parsed) use(*parsed->syntax.body);
//   else report(to_string(parsed.error()));   // "... at byte range 2..3"
//
// The low-level pair `parser_new_at` / `parser_parse` (declared here, the
// parser state in parser_state.h) parses from an offset and keeps every
// error.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk_python_ast/mod.h"
#include "vesk_python_ast/token.h"
#include "vesk_python_parser/mode.h"
#include "vesk_python_parser/parse_error.h"

namespace vesk {

/// A Python version: major, then minor.
struct PythonVersion {
  uint8_t major = 3;
  uint8_t minor = 10;

  friend constexpr auto operator<=>(PythonVersion, PythonVersion) = default;
};

inline constexpr PythonVersion kPy38{3, 8};
inline constexpr PythonVersion kPy39{3, 9};
inline constexpr PythonVersion kPy310{3, 10};
inline constexpr PythonVersion kPy311{3, 11};
inline constexpr PythonVersion kPy315{3, 15};

/// What one parse reads and how.
struct ParseOptions {
  /// Syntax newer than this version is recorded as unsupported syntax.
  PythonVersion target_version = kPy310;
  /// How many nested descents the grammar may make before it reports
  /// "Source is too deeply nested"; brackets may nest `nesting_budget - 2`
  /// deep at a call or subscript.
  uint16_t nesting_budget = 202;
  Mode mode = Mode::Module;
};

/// The options of `parse_python_expression` and of the formatters' module
/// parses (with `mode` changed).
inline constexpr ParseOptions kDefaultExpressionOptions{kPy310, 202, Mode::Expression};

/// The construct of an unsupported-syntax record: a kind code (0 to 19) and
/// a payload chosen by the grammar rule that found it (for example code 16
/// "starred or `**` element before `for`" with payload 0 list, 1 set,
/// 2 generator, 3 dict).
struct UnsupportedSyntaxErrorKind {
  uint8_t code = 0;
  uint8_t payload = 0;

  friend constexpr bool operator==(UnsupportedSyntaxErrorKind, UnsupportedSyntaxErrorKind) = default;
};

/// The first Python version that accepts the construct of kind `code`. Code
/// 4 (a parenthesized keyword-argument name) is the reverse: versions from
/// 3.8 on refuse it, and it is recorded for those.
PythonVersion unsupported_syntax_minimum_version(uint8_t code);

/// Syntax that is valid Python, but newer than the target version. Never
/// makes a parse fail; no text is defined for it.
struct UnsupportedSyntaxError {
  UnsupportedSyntaxErrorKind kind;
  TextRange range;
  /// The target version of the parse (not the version that introduced the
  /// construct).
  PythonVersion target_version;
};

/// The result of one parse. `Syntax` is `PyMod` for the full result, or the
/// narrowed root (`ModModule`, `ModExpression`) the entry points hand out.
/// Owns everything it holds.
template <class Syntax>
struct Parsed {
  Syntax syntax;
  /// Every consumed token, trivia included, in source order; the end-of-file
  /// token is not in it.
  PyTokens tokens;
  /// Parser and lexer errors, merged by start offset (the parser's own
  /// errors keep their recording order).
  std::vector<PyParseError> errors;
  std::vector<UnsupportedSyntaxError> unsupported_syntax_errors;
};

using PyParsed = Parsed<PyMod>;
using PyParsedModule = Parsed<ModModule>;
using PyParsedExpression = Parsed<ModExpression>;

/// Parses `source` as one expression (target 3.10, budget 202, mode
/// `Expression`): the tree and tokens when the parse found no error, else the
/// first error (everything else is released). Unsupported-syntax records
/// play no part in the decision and stay in the result.
std::expected<PyParsedExpression, PyParseError> parse_python_expression(std::string_view source);

/// Parses `source` from offset 0 with `options` (any mode): the result when
/// it has no error, else the first error.
std::expected<PyParsed, PyParseError> parse_with_options(std::string_view source, const ParseOptions& options);

class PyParser;

/// A parser over `source` positioned on the first non-trivia token at or
/// after `offset` (the caller includes "vesk_python_parser/parser_state.h"
/// for the type). Stops with "Lexer only supports files with a size up to
/// 4GB" for sources past 32-bit offsets and when `offset` lies inside a
/// character or past the end. The source must outlive the parser.
PyParser parser_new_at(std::string_view source, TextSize offset, const ParseOptions& options);

/// Runs the grammar of the parser's mode and returns everything it found;
/// never fails. The parser is consumed.
PyParsed parser_parse(PyParser&& parser);

/// The result narrowed to its module, or none (releasing everything) when
/// it holds an expression.
std::optional<PyParsedModule> parsed_into_module(PyParsed&& parsed);

}  // namespace vesk
