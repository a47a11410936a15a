// The JavaScript parser: ECMAScript 2025 module code (strict mode) into an
// arena tree with UTF-8 byte ranges.
//
// There is no TypeScript, JSX, decorator or `using` syntax, and no
// HTML-like comments. Regular-expression bodies are checked for their
// lexical form and flags only. The parser stops at its first error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_js_parser/arena.h"
#include "vesk_js_parser/ast.h"

namespace vesk {

/// One parse error: its message and the byte range it concerns.
struct JsParseError {
  uint32_t start = 0;
  uint32_t end = 0;
  std::string message;
};

/// Limits of one parse.
struct JsParseOptions {
  /// Nesting levels of statements, expressions, patterns and unary operators
  /// allowed before the parse fails with "Too deeply nested"; one level of
  /// brackets, blocks or functions takes one or two.
  uint32_t max_depth = 3000;
  /// Longest text accepted; offsets are 32-bit, so never more than that.
  uint64_t max_source_bytes = UINT32_MAX;
};

/// The result of one parse: the program (in `arena`) and the errors. The
/// tree is complete only when `errors` is empty; the program node is never
/// null. Movable; the nodes stay where they are.
struct JsParsedProgram {
  JsArena arena;
  const JsNode* program = nullptr;
  std::vector<JsParseError> errors;
  /// How many identifier-like nodes were made; each has its `index` below.
  uint32_t identifier_count = 0;
  /// Those nodes by `index`, so that a pass over all names needs no walk.
  LargeVector<const JsNode*> identifiers;
  /// How many distinct names the identifier references and binding
  /// identifiers carry (`JsNode::name`); `arguments` is always counted.
  uint32_t name_count = 0;

  bool ok() const { return errors.empty(); }
};

/// Parses `source` (valid UTF-8) as an ECMAScript module. The tree's texts
/// view `source` where nothing was decoded, so `source` must outlive the
/// result.
JsParsedProgram parse_js_module(std::string_view source, const JsParseOptions& options = {});

}  // namespace vesk
