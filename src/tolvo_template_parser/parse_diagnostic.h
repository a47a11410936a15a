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

}  // namespace tolvo::template_parser
