// Raising a template formatter failure as TemplateFormatError.
#pragma once

#include <utility>

#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/exceptions.h"
#include "tolvo_core_py/ref.h"
#include "tolvo_template_formatter/failure.h"

namespace tolvo::py {

/// The TemplateFormatError for `failure` (consumed): made with the message as
/// its only argument, then given `code`, `message`, `range` (a tuple (start,
/// end) or None) and `diagnostic` (`wrap_diagnostic` of the parser's record,
/// or None), in that order. When making the instance, the diagnostic or any
/// attribute fails, that failure is returned instead and the remaining
/// attributes are not set.
template <class WrapDiagnostic>
Failure template_format_error(template_formatter::TemplateFormatFailure failure, WrapDiagnostic&& wrap_diagnostic) {
  template_formatter::TemplateFormatFailure owned = std::move(failure);
  auto message = to_py(std::string_view(owned.message));
  if (!message) return std::move(message.error());
  PyObject* instance = PyObject_CallOneArg(template_format_error_type(), message->get());
  if (instance == nullptr) return Failure::fetch();
  Failure raised = Failure::from_instance(instance);
  if (auto r = set_exception_code(instance, template_formatter::failure_code(owned.kind)); !r)
    return std::move(r.error());
  if (PyObject_SetAttrString(instance, "message", message->get()) < 0) return Failure::fetch();
  if (owned.range) {
    auto range = to_py_pair(owned.range->first, owned.range->second);
    if (!range) return std::move(range.error());
    if (PyObject_SetAttrString(instance, "range", range->get()) < 0) return Failure::fetch();
  } else if (auto r = set_none_attribute(instance, "range"); !r) {
    return std::move(r.error());
  }
  if (owned.diagnostic) {
    PyResult<PyRef> diagnostic = wrap_diagnostic(std::move(*owned.diagnostic));
    if (!diagnostic) return std::move(diagnostic.error());
    if (auto r = set_exception_diagnostic(instance, diagnostic->release()); !r) return std::move(r.error());
  } else if (auto r = set_none_attribute(instance, "diagnostic"); !r) {
    return std::move(r.error());
  }
  return raised;
}

/// The package's converter: a parser diagnostic becomes a
/// `template_parser.ParseDiagnostic` object. Every formatter entry raises its
/// failures through it.
Failure raise_template_format_error(template_formatter::TemplateFormatFailure failure);

}  // namespace tolvo::py
