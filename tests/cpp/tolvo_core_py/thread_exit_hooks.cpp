// The thread-exit test entry of _tolvo_test_hooks.
#include "thread_exit_hooks.h"

#include <pthread.h>

#include <cstdint>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"

namespace tolvo::py {
namespace {

constexpr const char* kParams[] = {"call", "threads"};
constexpr Signature kCallFromThreadExits{"call_from_thread_exits", nullptr, kParams, 0, 2, {}};

// What the threads of one call_from_thread_exits share.
struct ExitCalls {
  pthread_key_t key;
  PyObject* call;         // borrowed from the caller, who waits for the threads
  uint64_t returned = 0;  // calls that returned (the others raised)
};

// The key's destructor: the thread's one call into Python.
void call_at_thread_exit(void* value) {
  ExitCalls& calls = *static_cast<ExitCalls*>(value);
  const PyGILState_STATE state = PyGILState_Ensure();
  if (PyObject* result = PyObject_CallNoArgs(calls.call)) {
    ++calls.returned;
    Py_DECREF(result);
  } else {
    PyErr_WriteUnraisable(calls.call);
  }
  PyGILState_Release(state);
}

// A thread's body: only the exit hook.
void* set_exit_hook(void* value) {
  pthread_setspecific(static_cast<ExitCalls*>(value)->key, value);
  return nullptr;
}

}  // namespace

PyObject* call_from_thread_exits(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kCallFromThreadExits, args, nargs, kwnames));
    if (!PyCallable_Check(a[0])) return fail_type_error("call must be callable");
    const uint64_t threads = TOLVO_TRY(for_argument("threads", extract_u64(a[1])));
    ExitCalls calls{{}, a[0]};
    if (pthread_key_create(&calls.key, &call_at_thread_exit) != 0) return fail_value_error("no thread key left");
    int failed = 0;
    Py_BEGIN_ALLOW_THREADS
    for (uint64_t i = 0; i < threads && failed == 0; ++i) {
      pthread_t thread;
      failed = pthread_create(&thread, nullptr, &set_exit_hook, &calls);
      if (failed == 0) failed = pthread_join(thread, nullptr);
    }
    Py_END_ALLOW_THREADS
    pthread_key_delete(calls.key);
    if (failed != 0) return fail_value_error("could not start or join a thread");
    return to_py(calls.returned);
  });
}

}  // namespace tolvo::py
