// The TextCatalog class of the i18n submodule.
#pragma once

#include "tolvo_core_py/python.h"

namespace tolvo::py {

/// The class object, created on first use: constructor TextCatalog(locale,
/// source, origin), not subclassable; members origin, entries, format.
PyTypeObject* text_catalog_class();

}  // namespace tolvo::py
