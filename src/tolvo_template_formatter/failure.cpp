// Codes of the formatter's failures and the failure of a template parse error.
#include "tolvo_template_formatter/failure.h"

namespace tolvo::template_formatter {

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// at a kind added without a code.
std::string_view failure_code(TemplateFormatErrorKind kind) {
  switch (kind) {
    case TemplateFormatErrorKind::Syntax:
      return "tolvo.format.syntax";
    case TemplateFormatErrorKind::Suppression:
      return "tolvo.format.suppression";
    case TemplateFormatErrorKind::Unsupported:
      return "tolvo.format.unsupported";
    case TemplateFormatErrorKind::ProviderInvalid:
      return "tolvo.format.provider-invalid";
    case TemplateFormatErrorKind::SourceSpan:
    case TemplateFormatErrorKind::Invariant:
      break;
  }
  // Also reached by a value outside the enumerators, so every call returns a code.
  return "tolvo.format.invariant";
}

TemplateFormatFailure syntax_error_from_parse(const template_parser::TemplateParseError& error) {
  TemplateFormatFailure failure;
  template_parser::ParseDiagnostic diagnostic = template_parser::build_parse_diagnostic(error);
  failure.message = diagnostic.message;
  // The range needs both ends: a diagnostic with only one of them leaves it absent.
  if (diagnostic.start_index && diagnostic.end_index) failure.range = {*diagnostic.start_index, *diagnostic.end_index};
  // The move comes last because the message and the range are read from the diagnostic first.
  failure.diagnostic = std::move(diagnostic);
  failure.kind = TemplateFormatErrorKind::Syntax;
  return failure;
}

}  // namespace tolvo::template_formatter
