// The CompiledCatalog class of the i18n submodule.
#pragma once

#include <memory>

#include "tolvo_core_py/class_object.h"
#include "tolvo_i18n/compiler/compiled_catalog.h"

namespace tolvo::py {

/// What a CompiledCatalog instance holds: the immutable catalog state,
/// shared. It never changes after creation, so instances have the frozen
/// layout and calls read it without a borrow.
using CompiledCatalogRecord = std::shared_ptr<const i18n::CompiledCatalogState>;

/// The class object, created on first use: no constructor, not
/// subclassable; instances come from CatalogCompiler.compile, which makes
/// them with `make_frozen_object(get_compiled_catalog_type(), record)`.
PyTypeObject* get_compiled_catalog_type();

/// The catalog of `self`, valid while `self` lives; TypeError (the cast
/// error naming CompiledCatalog) when `self` is not one.
PyResult<const CompiledCatalogRecord*> borrow_compiled_catalog(PyObject* self);

}  // namespace tolvo::py
