// The system's exception types and the setters of their attributes.
#pragma once

#include <string_view>

#include "tolvo_core_py/failure.h"

namespace tolvo::py {

/// tolvo_core.template_formatter.TemplateFormatError (a ValueError), created
/// once per process. Stops the call if the type cannot be created.
PyObject* template_format_error_type();
/// tolvo_core.i18n.I18nCompileError (a ValueError), created once per process.
PyObject* i18n_compile_error_type();
/// The boundary's panic type: derives from BaseException, so `except
/// Exception` does not catch an internal stop.
PyObject* panic_type();

/// Sets the interpreter's error for the C++ exception being handled: an
/// internal stop becomes the panic exception, an allocation failure
/// MemoryError. Call only from a catch block.
void raise_current_exception() noexcept;

/// Raises the panic exception with `message` (the interpreter's error
/// indicator is set; callers return their failure value).
void raise_panic(std::string_view message);

// Setters of attributes on a raised exception instance. A failure to set is
// the call's failure.
PyResult<void> set_exception_code(PyObject* exc, std::string_view code);
PyResult<void> set_str_attribute(PyObject* exc, const char* name, std::string_view text);
PyResult<void> set_none_attribute(PyObject* exc, const char* name);
/// Sets `diagnostic`, taking over the reference to `diagnostic`.
PyResult<void> set_exception_diagnostic(PyObject* exc, PyObject* diagnostic);

}  // namespace tolvo::py
