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
    if (!result) {
      std::move(result.error()).restore();
      return nullptr;
    }
    return result->release();
  } catch (const vesk::InternalStop& stop) {
    raise_panic(stop.message());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (...) {
    raise_panic("unexpected native exception");
  }
  return nullptr;
}

/// The same for entry points that return an int status (0 or -1).
template <class F>
int guarded_status(F&& body) noexcept {
  try {
    PyResult<void> result = body();
    if (!result) {
      std::move(result.error()).restore();
      return -1;
    }
    return 0;
  } catch (const vesk::InternalStop& stop) {
    raise_panic(stop.message());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (...) {
    raise_panic("unexpected native exception");
  }
  return -1;
}

/// For deallocation, where nothing can be raised: a stop is reported through
/// the interpreter's unraisable-exception hook.
template <class F>
void guarded_unraisable(F&& body) noexcept {
  try {
    body();
    return;
  } catch (const vesk::InternalStop& stop) {
    raise_panic(stop.message());
  } catch (...) {
    raise_panic("unexpected native exception");
  }
  PyErr_WriteUnraisable(nullptr);
}

}  // namespace tolvo::py
