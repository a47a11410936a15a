// The one converter of localisation failures to Python.
#include "tolvo_core_py/i18n_error.h"

#include "tolvo_core_py/exceptions.h"
#include "tolvo_core_py/ref.h"

namespace tolvo::py {

// Builds the Python exception in two stages, first the instance from its message, then its two
// attributes, and hands back either that exception or the first failure met on the way.
Failure i18n_error_to_python(i18n::I18nError error) {
  PyRef message =
      PyRef::steal(PyUnicode_FromStringAndSize(error.message.data(), static_cast<Py_ssize_t>(error.message.size())));
  if (!message) return Failure::fetch();
  PyObject* instance = PyObject_CallOneArg(i18n_compile_error_type(), message.get());
  if (instance == nullptr) return Failure::fetch();
  Failure failure = Failure::from_instance(instance);
  // Both attributes go on before the exception leaves here, so a handler finds `code` and
  // `diagnostic_json` together or gets another failure.
  if (auto r = set_exception_code(instance, error.code); !r) return std::move(r.error());
  std::string json;
  json.reserve(128);
  i18n::write_i18n_error_json(error, json);
  if (auto r = set_str_attribute(instance, "diagnostic_json", json); !r) return std::move(r.error());
  return failure;
}

}  // namespace tolvo::py
