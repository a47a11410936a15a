// The compiled-catalog test entry of _tolvo_test_hooks.
#pragma once

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// compiled_catalog(cls, formats_json=None): a CompiledCatalog (of `cls`, which must be
/// i18n.CompiledCatalog) holding a small fixed catalog, built the way the
/// artifact loader builds one, for the tests of the class's methods until
/// CatalogCompiler.compile makes catalogs. With `formats_json`, its format
/// registry is that text read and validated.
PyObject* compiled_catalog(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

/// load_artifact(cls, artifact_json): a CompiledCatalog (of `cls`) loaded
/// from any artifact text by the artifact loader, whose failure is raised
/// as I18nCompileError (this module's class of that name).
PyObject* load_artifact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tolvo::py
