// Failure values of the Python boundary: exceptions made only when raised.
#pragma once

#include <expected>
#include <string>

#include "tolvo_core_py/python.h"
#include "vesk_support/try.h"

namespace tolvo::py {

/// What fallible boundary code returns instead of a result: either a lazy
/// (exception type, message) pair, turned into an instance only when it is
/// raised or inspected, or an exception instance already made.
///
/// The exception type of a lazy value is borrowed; it must live for the whole
/// process (built-in types and the system's own exception types do).
class Failure {
 public:
  /// A lazy failure of `type` whose single argument is `message`.
  Failure(PyObject* type, std::string message) : type_(type), message_(std::move(message)) {}
  /// A normalised failure; takes over the reference to `instance`.
  static Failure from_instance(PyObject* instance);
  /// Takes the interpreter's current exception; when none is set, a
  /// SystemError "attempted to fetch exception but none was set".
  static Failure fetch();

  Failure(Failure&& other) noexcept;
  Failure& operator=(Failure&& other) noexcept;
  Failure(const Failure&) = delete;
  Failure& operator=(const Failure&) = delete;
  ~Failure();

  /// The exception type (borrowed).
  PyObject* type() const;
  /// The exception instance, made now if the value is lazy. Returns a
  /// borrowed reference; on the rare failure to make it, the failure that
  /// occurred replaces this one and is returned instead.
  PyObject* instance();
  /// The text of the exception: the message of a lazy value, str() of an
  /// instance.
  std::string message() const;
  /// Hands the failure to the interpreter's error indicator.
  void restore() &&;

 private:
  PyObject* type_ = nullptr;      // borrowed, process-lifetime (lazy values)
  std::string message_;           // lazy values only
  PyObject* instance_ = nullptr;  // owned once normalised
};

/// Result of fallible boundary code.
template <class T>
using PyResult = std::expected<T, Failure>;

inline std::unexpected<Failure> fail(PyObject* type, std::string message) {
  return std::unexpected(Failure(type, std::move(message)));
}
inline std::unexpected<Failure> fail_type_error(std::string message) {
  return fail(PyExc_TypeError, std::move(message));
}
inline std::unexpected<Failure> fail_value_error(std::string message) {
  return fail(PyExc_ValueError, std::move(message));
}
/// The interpreter's current exception as an unexpected value.
inline std::unexpected<Failure> fail_fetched() { return std::unexpected(Failure::fetch()); }

}  // namespace tolvo::py
