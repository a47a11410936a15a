// The link-unit test entries of _tolvo_test_hooks.
#pragma once

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// parsed_catalog_json(source): the intake of `source` as the authored
/// catalog main.ftl, written as a parsed catalog; its error raised through
/// the converter.
PyObject* parsed_catalog_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
/// message_id_ranges(source): the [(id, start, end)] of the intake of
/// `source`, in id order.
PyObject* message_id_ranges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
/// reread_parsed_catalog_json(text): `text` read as a parsed catalog and
/// written again; a ValueError with the reader's message when it is refused.
PyObject* reread_parsed_catalog_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
/// link_unit_json(request_json): the link unit of the packages and catalogs
/// of a compile request, each catalog through intake.
PyObject* link_unit_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
/// reread_link_unit_json(text): `text` read as a link unit and written
/// again; a ValueError with the reader's message when it is refused.
PyObject* reread_link_unit_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tolvo::py
