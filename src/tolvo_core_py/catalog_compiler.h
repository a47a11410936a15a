// The CatalogCompiler class: its instance record and the borrow of it.
#pragma once

#include <memory>

#include "tolvo_core_py/class_object.h"
#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/compile_result.h"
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

/// The compile request in `request_json` (a str, else the argument error
/// naming "request_json"); a reader failure is "I18N_REQUEST_JSON" with the
/// reader's text.
PyResult<i18n::CompileRequest> read_compile_request_arg(PyObject* request_json);

/// A compile's artifact: its JSON text and the result it was written from.
struct WrittenArtifact {
  std::string text;
  i18n::CompileResult result;  // revised: `text` is exactly its JSON, with source maps only the text holds
};

/// The compiled artifact of `request_json` compiled with the cache of
/// `compiler`: the driver runs and the artifact is written, its revision
/// hashed as it is written, under the compiler's lock, which is released
/// before any failure is raised. The result holds nothing of the cache.
PyResult<WrittenArtifact> compile_artifact(const CatalogCompilerRecord& compiler, PyObject* request_json);

/// The link unit JSON of `request_json`: a request with link units is
/// refused before the lock ("I18N_LINK_UNIT_NESTED"); under the lock the
/// driver compiles a copy of the request, then the unit is built from the
/// cache and written. Failures as CatalogCompiler.compile_link_unit raises
/// them.
PyResult<std::string> link_unit_text(const CatalogCompilerRecord& compiler, PyObject* request_json);

}  // namespace tolvo::py
