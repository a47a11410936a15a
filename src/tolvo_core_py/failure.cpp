// Failure values: lazy and normalised exceptions of the boundary.
#include "tolvo_core_py/failure.h"

#include <utility>

#include "tolvo_core_py/ref.h"

namespace tolvo::py {

// Starts from an empty lazy value and fills in the instance. With `instance_` set, type() and
// message() no longer look at the lazy pair.
Failure Failure::from_instance(PyObject* instance) {
  Failure f(nullptr, std::string());
  f.instance_ = instance;
  return f;
}

Failure Failure::fetch() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) {
    return Failure(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  // The fetched value may still be a bare argument or null. Normalising makes it an instance of
  // the type, which from_instance needs.
  PyErr_NormalizeException(&type, &value, &traceback);
  // The traceback is stored on the instance, as a Failure has no field for it; restore() reads it
  // back from there. The instance takes its own reference, so the local one is dropped below.
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return from_instance(value);
}

Failure::Failure(Failure&& other) noexcept
    : type_(other.type_),
      message_(std::move(other.message_)),
      instance_(std::exchange(other.instance_, nullptr)) {}

Failure& Failure::operator=(Failure&& other) noexcept {
  if (this != &other) {
    // The old instance is released before it is overwritten. The self-assignment test above keeps
    // this from releasing the very instance about to be taken.
    Py_XDECREF(instance_);
    type_ = other.type_;
    message_ = std::move(other.message_);
    instance_ = std::exchange(other.instance_, nullptr);
  }
  return *this;
}

Failure::~Failure() { Py_XDECREF(instance_); }

PyObject* Failure::type() const {
  return instance_ != nullptr ? reinterpret_cast<PyObject*>(Py_TYPE(instance_)) : type_;
}

PyObject* Failure::instance() {
  if (instance_ != nullptr) return instance_;
  PyRef arg = PyRef::steal(PyUnicode_FromStringAndSize(message_.data(), static_cast<Py_ssize_t>(message_.size())));
  PyObject* made = arg ? PyObject_CallOneArg(type_, arg.get()) : nullptr;
  // `made` is also null when the argument string could not be built, so both errors are fetched
  // here.
  if (made == nullptr) {
    *this = fetch();
    return instance_;
  }
  if (!PyExceptionInstance_Check(made)) {
    Py_DECREF(made);
    *this = Failure(PyExc_TypeError, "exceptions must derive from BaseException");
    // This recursion ends after one step, because the replacement is a built-in TypeError, whose
    // call yields a real exception.
    return instance();
  }
  instance_ = made;
  message_.clear();
  return instance_;
}

std::string Failure::message() const {
  if (instance_ == nullptr) return message_;
  PyRef text = PyRef::steal(PyObject_Str(instance_));
  if (!text) {
    // Asking for the text must not leave a new Python error behind, so a failing str() is cleared
    // and gives an empty string.
    PyErr_Clear();
    return std::string();
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (data == nullptr) {
    PyErr_Clear();
    return std::string();
  }
  return std::string(data, static_cast<size_t>(size));
}

void Failure::restore() && {
  PyObject* exc = instance();
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(exc));
  // PyErr_Restore takes over all three references. Type and instance are borrowed here and need
  // one more each, while PyException_GetTraceback already returns a new reference or null.
  Py_INCREF(type);
  Py_INCREF(exc);
  PyErr_Restore(type, exc, PyException_GetTraceback(exc));
}

}  // namespace tolvo::py
