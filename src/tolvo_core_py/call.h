// Helpers shared by the entry files: fast-call casts and argument arrays.
#pragma once

#include <array>

#include "tolvo_core_py/args.h"
#include "tolvo_core_py/convert.h"

namespace tolvo::py {

using FastCallFn = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

/// The PyMethodDef entry point of a METH_FASTCALL | METH_KEYWORDS function.
inline PyCFunction as_pycfunction(FastCallFn fn) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

/// Reads a fast call into N slots (see read_fastcall).
template <size_t N>
PyResult<std::array<PyObject*, N>> read_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  std::array<PyObject*, N> slots{};
  if (auto r = read_fastcall(sig, args, nargs, kwnames, slots); !r) return std::unexpected(std::move(r.error()));
  return slots;
}

/// Reads a constructor call (argument tuple and keyword dict) into N slots.
template <size_t N>
PyResult<std::array<PyObject*, N>> read_ctor_args(const Signature& sig, PyObject* args, PyObject* kwargs) {
  std::array<PyObject*, N> slots{};
  if (auto r = read_tuple_call(sig, args, kwargs, slots); !r) return std::unexpected(std::move(r.error()));
  return slots;
}

}  // namespace tolvo::py
