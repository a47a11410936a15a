// One-time initialisation that never blocks a thread holding the interpreter lock.
#pragma once

#include <mutex>

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// Runs `init` at most once per process for `flag`. The interpreter lock is
/// released while waiting to enter the initialisation and taken back inside it
/// before `init` runs, so a thread that holds the lock never waits on one that
/// needs it. `init` returns true on success; on false (or an internal stop)
/// nothing is recorded and a later call runs `init` again. Returns whether the
/// initialisation has succeeded; the lock is held again on return.
template <class F>
bool run_once_releasing_gil(std::once_flag& flag, F&& init) {
  struct NotDone {};
  PyThreadState* state = PyEval_SaveThread();
  bool holding = false;
  try {
    std::call_once(flag, [&] {
      PyEval_RestoreThread(state);
      holding = true;
      if (!init()) throw NotDone{};
    });
  } catch (const NotDone&) {
    return false;
  } catch (...) {
    if (!holding) PyEval_RestoreThread(state);
    throw;
  }
  if (!holding) PyEval_RestoreThread(state);
  return true;
}

}  // namespace tolvo::py
