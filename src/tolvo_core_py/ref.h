// PyRef: an owned reference to a Python object, released on destruction.
#pragma once

#include <utility>

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// Owns one strong reference (or none). Requires the interpreter lock for
/// every operation that touches the object, destruction included.
class PyRef {
 public:
  PyRef() = default;
  /// Takes over `owned`, a new reference or nullptr.
  static PyRef steal(PyObject* owned) { return PyRef(owned); }
  /// Takes a new reference to `borrowed`.
  static PyRef borrow(PyObject* borrowed) {
    Py_XINCREF(borrowed);
    return PyRef(borrowed);
  }

  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  PyRef(PyRef&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  PyRef& operator=(PyRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(obj_);
      obj_ = std::exchange(other.obj_, nullptr);
    }
    return *this;
  }
  ~PyRef() { Py_XDECREF(obj_); }

  PyObject* get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }
  /// Gives up ownership and returns the reference.
  PyObject* release() { return std::exchange(obj_, nullptr); }

 private:
  explicit PyRef(PyObject* obj) : obj_(obj) {}
  PyObject* obj_ = nullptr;
};

}  // namespace tolvo::py
