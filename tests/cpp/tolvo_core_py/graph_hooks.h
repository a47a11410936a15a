// The catalog-graph test entries of _tolvo_test_hooks.
#pragma once

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// public_outputs(request_json): the compile of a request up to its catalog
/// graph, on a fresh cache; the names of its public outputs ("id" or
/// "id.attribute") in output order. A failure is raised through the
/// converter; an unbuilt pass as NotImplementedError.
PyObject* public_outputs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

/// output_contracts(request_json): for each public output of the request's
/// graph, (name, [(parameter, type), ...]) of its contract, or (name, code)
/// when computing its interface fails.
PyObject* output_contracts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

/// compile_artifact_json(compiler, request_json): the compiled artifact JSON
/// that CatalogCompiler.compile writes for the request, compiled with that
/// compiler's cache; failures raised as compile raises them.
PyObject* compile_artifact_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tolvo::py
