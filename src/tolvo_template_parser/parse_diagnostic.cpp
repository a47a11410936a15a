// Building the diagnostic record of a failed template parse.
#include "tolvo_template_parser/parse_diagnostic.h"

#include "tolvo_template_parser/parse_error.h"

namespace tolvo::template_parser {

// Flattens a failed parse into a record, taking the message from the error in both cases. Only a
// syntax error has its report read for positions. Any other error returns early, which leaves the
// six optional fields unset rather than zero.
ParseDiagnostic build_parse_diagnostic(const TemplateParseError& error) {
  ParseDiagnostic diagnostic;
  diagnostic.message = error.diagnostic_message();
  if (!error.is_syntax()) {
    diagnostic.code = "tolvo.parse.value";
    return diagnostic;
  }
  const peg::ErrorReport& report = error.report();
  diagnostic.code = "tolvo.parse.syntax";
  diagnostic.start_index = report.start;
  diagnostic.end_index = report.end;
  diagnostic.start_line = report.start_line_col.line;
  diagnostic.start_column = report.start_line_col.column;
  diagnostic.end_line = report.end_line_col.line;
  diagnostic.end_column = report.end_line_col.column;
  return diagnostic;
}

}  // namespace tolvo::template_parser
