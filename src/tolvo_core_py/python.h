// The one include of the CPython C API for the boundary layer.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
