// Exception types created once per process, and attribute setters.
#include "tolvo_core_py/exceptions.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "tolvo_core_py/once.h"
#include "tolvo_core_py/ref.h"
#include "vesk_support/stop.h"

namespace tolvo::py {
namespace {

// Returns the type held in `cell`, creating it on the first call. Each accessor below passes its
// own static flag and cell, and the two must stay paired: a shared flag would leave the second
// cell null.
PyObject* create_exception_type(std::once_flag& flag, PyObject*& cell, const char* qualified_name, PyObject* base,
                                const char* doc) {
  if (cell != nullptr) return cell;
  run_once_releasing_gil(flag, [&] {
    if (std::strlen(qualified_name) == 0) vesk::stop("Failed to initialize new exception type.");
    PyObject* type = PyErr_NewExceptionWithDoc(qualified_name, doc, base, nullptr);
    if (type == nullptr) {
      // Prints the Python error and clears the indicator, since the stop that follows carries a
      // fixed message without the cause.
      PyErr_Print();
      vesk::stop("Failed to initialize new exception type.");
    }
    // The cell keeps the new reference and does not give it up. Lazy Failure values rely on this,
    // because they borrow their exception type.
    cell = type;
    return true;
  });
  return cell;
}

}  // namespace

PyObject* template_format_error_type() {
  static std::once_flag flag;
  static PyObject* cell = nullptr;
  return create_exception_type(flag, cell, "tolvo_core.template_formatter.TemplateFormatError", PyExc_ValueError,
                               nullptr);
}

PyObject* i18n_compile_error_type() {
  static std::once_flag flag;
  static PyObject* cell = nullptr;
  return create_exception_type(flag, cell, "tolvo_core.i18n.I18nCompileError", PyExc_ValueError, nullptr);
}

PyObject* panic_type() {
  static std::once_flag flag;
  static PyObject* cell = nullptr;
  return create_exception_type(
      flag, cell, "tolvo_core.PanicException", PyExc_BaseException,
      "An internal invariant of tolvo_core was broken and the call was stopped.\n\n"
      "It derives from BaseException so that `except Exception` handlers do not\n"
      "hide it; the message names the broken invariant.");
}

void raise_panic(std::string_view message) {
  // An empty message would give an exception without text, so a general sentence takes its place.
  if (message.empty()) message = "tolvo_core stopped the call on a broken internal invariant";
  PyObject* type = nullptr;
  try {
    // Creating the panic type can itself stop. That stop is caught here and reported as
    // SystemError, a built-in type that needs no creation; otherwise it would escape into the
    // noexcept raise_current_exception and end the process.
    type = panic_type();
  } catch (const vesk::InternalStop&) {
    PyErr_SetString(PyExc_SystemError, "tolvo_core could not create its panic exception type");
    return;
  }
  PyRef text = PyRef::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
  // The failed conversion has already set its own Python error, so the caller's promise that an
  // error is set still holds.
  if (!text) return;
  PyErr_SetObject(type, text.get());
}

void raise_current_exception() noexcept {
  try {
    // Rethrows the exception being handled so that the clauses below can sort it by type. With no
    // exception in flight, a bare throw terminates the process.
    throw;
  } catch (const vesk::InternalStop& stop) {
    raise_panic(stop.message());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (...) {
    raise_panic("unexpected native exception");
  }
}

PyResult<void> set_str_attribute(PyObject* exc, const char* name, std::string_view text) {
  PyRef value = PyRef::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
  // When the text could not be made, the short circuit skips the setter. Either failure leaves a
  // Python error set, which fail_fetched() then takes over.
  if (!value || PyObject_SetAttrString(exc, name, value.get()) < 0) return fail_fetched();
  return {};
}

PyResult<void> set_exception_code(PyObject* exc, std::string_view code) { return set_str_attribute(exc, "code", code); }

PyResult<void> set_none_attribute(PyObject* exc, const char* name) {
  if (PyObject_SetAttrString(exc, name, Py_None) < 0) return fail_fetched();
  return {};
}

PyResult<void> set_exception_diagnostic(PyObject* exc, PyObject* diagnostic) {
  // Ownership is taken before the attribute is set, so the caller's reference is released on
  // success and on failure alike. The exception holds a reference of its own.
  PyRef owned = PyRef::steal(diagnostic);
  if (PyObject_SetAttrString(exc, "diagnostic", owned.get()) < 0) return fail_fetched();
  return {};
}

}  // namespace tolvo::py
