// ParseDiagnostic: the machine-readable record of one failed template parse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tolvo::template_parser {

/// What a failed parse reports. A grammar error ("tolvo.parse.syntax") has
/// all six position fields; a semantic error ("tolvo.parse.value") has none.
struct ParseDiagnostic {
  std::string code;     // stable failure category, e.g. "tolvo.parse.syntax"
  std::string message;  // the text of the raised exception: "Parse error: ..."
  std::optional<uint64_t> start_index;   // inclusive UTF-8 byte offset into the source
  std::optional<uint64_t> end_index;     // exclusive UTF-8 byte offset
  std::optional<uint64_t> start_line;    // 1-based
  std::optional<uint64_t> start_column;  // 1-based
  std::optional<uint64_t> end_line;      // 1-based
  std::optional<uint64_t> end_column;    // 1-based
};

class TemplateParseError;

/// The diagnostic of `error` (read, not consumed). A semantic error gives
/// "tolvo.parse.value" and no position; a grammar error gives
/// "tolvo.parse.syntax" with all six position fields: the byte offsets of
/// its position (both equal) or span, and its 1-based lines and columns.
/// The message is "Parse error: " followed by the error's text.
ParseDiagnostic build_parse_diagnostic(const TemplateParseError& error);

}  // namespace tolvo::template_parser
