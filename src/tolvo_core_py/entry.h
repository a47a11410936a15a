// Entry points: where calls from Python enter the system and failures leave it.
#pragma once

#include <new>

#include "tolvo_core_py/exceptions.h"
#include "tolvo_core_py/failure.h"
#include "tolvo_core_py/ref.h"
#include "vesk_support/stop.h"

namespace tolvo::py {

/// Runs `body` (returning PyResult<PyRef>) for an entry point that Python
/// called and hands its result to the interpreter: the new reference, or
/// nullptr with the exception set. An internal stop becomes the panic
/// exception; no C++ exception leaves this function.
template <class F>
PyObject* guarded(F&& body) noexcept {
  try {
    PyResult<PyRef> result = body();
    if (result) return result->release();
    std::move(result.error()).restore();
  } catch (...) {
    raise_current_exception();
  }
  return nullptr;
}

/// For deallocation, where nothing can be raised: a stop is reported through
/// the interpreter's unraisable-exception hook.
template <class F>
void guarded_unraisable(F&& body) noexcept {
  try {
    body();
    return;
  } catch (...) {
    raise_current_exception();
  }
  PyErr_WriteUnraisable(nullptr);
}

}  // namespace tolvo::py
