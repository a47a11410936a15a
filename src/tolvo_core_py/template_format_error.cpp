// The package's converter of template formatter failures to Python.
#include "tolvo_core_py/template_format_error.h"

#include "tolvo_core_py/template_tree.h"
#include "tolvo_template_parser/parse_diagnostic.h"

namespace tolvo::py {

Failure raise_template_format_error(template_formatter::TemplateFormatFailure failure) {
  return template_format_error(std::move(failure), wrap_parse_diagnostic);
}

}  // namespace tolvo::py
