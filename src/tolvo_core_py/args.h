// Reading the arguments of a call by the names of its signature.
#pragma once

#include <span>

#include "tolvo_core_py/failure.h"

namespace tolvo::py {

/// A keyword-only parameter.
struct KeywordOnlyParam {
  const char* name;
  bool required;
};

/// The static description of a function's or method's parameters.
struct Signature {
  const char* function;                      // the function or method name
  const char* owner;                         // the class name of a method, else nullptr
  std::span<const char* const> positional;   // positional parameter names, in order
  int positional_only;                       // how many leading positionals are positional-only
  int required;                              // how many leading positionals are required
  std::span<const KeywordOnlyParam> keyword_only;
};

/// Fills `slots` (one per parameter: positionals, then keyword-only) from a
/// fast call: `args[0..nargs)` are the positional arguments and `kwnames` the
/// keyword names whose values follow them in `args`. Slots of omitted
/// parameters are left nullptr; filled slots are borrowed references.
/// Failures are TypeErrors worded as the interpreter words them.
PyResult<void> read_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                             std::span<PyObject*> slots);

/// The same for a call made with an argument tuple and an optional keyword
/// dict (constructors).
PyResult<void> read_tuple_call(const Signature& sig, PyObject* args, PyObject* kwargs, std::span<PyObject*> slots);

}  // namespace tolvo::py
