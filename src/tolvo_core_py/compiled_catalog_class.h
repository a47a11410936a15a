// The CompiledCatalog class of the i18n submodule.
#pragma once

#include <memory>

#include "tolvo_core_py/class_object.h"
#include "tolvo_i18n/compiler/compiled_catalog.h"

namespace tolvo::py {

/// What a CompiledCatalog instance holds: the immutable catalog state,
/// shared.
using CompiledCatalogRecord = std::shared_ptr<const i18n::CompiledCatalogState>;

/// The class object, created on first use: no constructor, not
/// subclassable; instances come from CatalogCompiler.compile, which makes
/// them with `make_object(get_compiled_catalog_type(), record)`.
PyTypeObject* get_compiled_catalog_type();

/// A shared borrow of the catalog of `self` for one call; TypeError (the cast
/// error naming CompiledCatalog) when `self` is not one.
PyResult<SharedBorrow<CompiledCatalogRecord>> borrow_compiled_catalog(PyObject* self);

}  // namespace tolvo::py
