// The CatalogCompiler class: its instance record and the borrow of it.
#pragma once

#include <memory>

#include "tolvo_core_py/class_object.h"
#include "tolvo_i18n/compiler/compiler_state.h"

namespace tolvo::py {

/// What a CatalogCompiler object holds: the guarded cache, on the heap so
/// that the object's record stays movable around its mutex.
using CatalogCompilerRecord = std::unique_ptr<i18n::GuardedCompilerState>;

/// The class object of `CatalogCompiler`, created on first use.
PyTypeObject* catalog_compiler_class();

/// A shared use of the receiver of a CatalogCompiler method, or the
/// conversion error naming "CatalogCompiler" for a receiver of another type.
PyResult<SharedBorrow<CatalogCompilerRecord>> borrow_catalog_compiler(PyObject* self);

}  // namespace tolvo::py
