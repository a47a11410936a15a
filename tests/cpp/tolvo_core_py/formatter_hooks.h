// The Python-formatter test entries of _tolvo_test_hooks.
#pragma once

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// broken_operator_chain(case): writes a chain of `a + b` whose parts break
/// one of the chain's invariants and so stops the call: "operator_first" (an
/// operator at an even position), "operator_alone" (an operator where an
/// operand must stand), "operands_in_a_row" (an operand where an operator
/// must stand) or "unbalanced_comparison" (a comparison with more operators
/// than comparators). Any other case is a ValueError.
PyObject* broken_operator_chain(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

/// provider_paths(text, width, newline): the expression provider's answer
/// for `text` by its shortcut path and by its full path (each the text or
/// "failure: " and the message), and "flat" when the shortcut laid the text
/// out itself, else "full", then the line width from which the full path
/// reports its text to hold ("exact" when only at `width`).
PyObject* provider_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

/// cfor_paths(text, width, newline): the same for the `c-for` clause `text`
/// ("suppressed" when it is).
PyObject* cfor_paths(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tolvo::py
