// The thread-exit test entry of _tolvo_test_hooks.
#pragma once

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// call_from_thread_exits(call, threads): starts `threads` threads, one after
/// the other, each of which only sets a pthread key; the key's destructor,
/// run by the C library when the thread ends (after its C++ thread-local
/// objects were destroyed), calls `call()` with the interpreter lock. So
/// whatever `call` reaches of the package is first reached on that thread
/// from its exit hook. Returns the number of calls that returned; a call that
/// raised is reported as unraisable.
PyObject* call_from_thread_exits(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tolvo::py
