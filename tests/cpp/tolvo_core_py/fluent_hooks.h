// The Fluent parser's test entry of _tolvo_test_hooks.
#pragma once

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// fluent_parse_json(source, nesting_limit=16): the parse of `source` as JSON
/// text, {"entries": [...], "errors": [...]}, every slice written as the
/// array of its text, start and end.
PyObject* fluent_parse_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tolvo::py
