// The CatalogCompiler class: the compiler's cache behind its lock, and the
// order in which each method reads, locks, compiles and raises.
#include <string>
#include <utility>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/catalog_compiler.h"
#include "tolvo_core_py/compiled_catalog_class.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_i18n/compiler/artifact_loader.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/editor_analysis.h"

namespace tolvo::py {
namespace {

using i18n::I18nError;

// Converts a native error to its Python form and wraps it as `unexpected`, so that a body
// returning whichever PyResult can end with `return raise(...)`.
std::unexpected<Failure> raise(I18nError error) { return std::unexpected(i18n_error_to_python(std::move(error))); }

// A new CompiledCatalog holding the text of `artifact` and the catalog
// loaded and verified from it; a load failure is raised as
// I18nCompileError.
PyResult<PyRef> compiled_catalog_object(WrittenArtifact artifact) {
  // This consumes `artifact.result` alone; `artifact.text` stays untouched until loading has
  // succeeded and is then moved into the state.
  auto loaded = i18n::load_written_artifact(std::move(artifact.result));
  if (!loaded) return raise(std::move(loaded.error()));
  auto state = std::make_shared<i18n::CompiledCatalogState>(
      i18n::CompiledCatalogState{std::move(artifact.text), std::move(*loaded)});
  // The object must be made with the frozen layout, because CompiledCatalog's dealloc and borrow
  // look for the record right after the object header, with no borrow counter in between.
  return make_frozen_object(get_compiled_catalog_type(), CompiledCatalogRecord(std::move(state)));
}

// No parameters at all, so an argument of either sort is a TypeError; the two names are there for
// its wording.
constexpr Signature kNew{"__new__", "CatalogCompiler", {}, 0, 0, {}};

PyObject* catalog_compiler_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyResult<PyRef> {
    // Read for the check alone; the empty slot array is dropped.
    TOLVO_TRY(read_ctor_args<0>(kNew, args, kwargs));
    // The deduced record type is the unique_ptr itself, which is CatalogCompilerRecord;
    // dealloc_object and the borrow rely on exactly this layout.
    return make_object(type, std::make_unique<i18n::GuardedCompilerState>());
  });
}

constexpr const char* kRequestParam[] = {"request_json"};
// The 0 and 1 mean no positional-only parameter and one required: `request_json` may come by
// position or by keyword, but may not be left out.
constexpr Signature kCompile{"compile", "CatalogCompiler", kRequestParam, 0, 1, {}};
constexpr Signature kCompileLinkUnit{"compile_link_unit", "CatalogCompiler", kRequestParam, 0, 1, {}};
constexpr const char* kAnalyzeParams[] = {"path", "source"};
constexpr Signature kAnalyzeSource{"analyze_source", "CatalogCompiler", kAnalyzeParams, 0, 2, {}};
constexpr Signature kClear{"clear", "CatalogCompiler", {}, 0, 0, {}};

PyObject* compile(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    // The receiver is checked before the arguments, so a foreign receiver gives the cast error
    // even if the arguments are wrong too. The shared borrow lasts to the end of the body and does
    // not exclude other shared borrows; exclusion around the cache comes from the state's own
    // lock.
    auto compiler = TOLVO_TRY(borrow_catalog_compiler(self));
    auto a = TOLVO_TRY(read_args<1>(kCompile, args, nargs, kwnames));
    // Loaded outside the compiler's lock.
    WrittenArtifact artifact = TOLVO_TRY(compile_artifact(*compiler, a[0]));
    return compiled_catalog_object(std::move(artifact));
  });
}

PyObject* compile_link_unit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto compiler = TOLVO_TRY(borrow_catalog_compiler(self));
    auto a = TOLVO_TRY(read_args<1>(kCompileLinkUnit, args, nargs, kwnames));
    // The text is an owned string and the lock is already released here, so building the Python
    // string does not hold up other users of the cache.
    const std::string text = TOLVO_TRY(link_unit_text(*compiler, a[0]));
    return to_py(text);
  });
}

PyObject* analyze_source(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto compiler = TOLVO_TRY(borrow_catalog_compiler(self));
    auto a = TOLVO_TRY(read_args<2>(kAnalyzeSource, args, nargs, kwnames));
    // Both views point into the argument objects, which the caller keeps alive during the call.
    // `path` is converted first, so when both are unusable the error names `path`.
    const std::string_view path = TOLVO_TRY(for_argument("path", extract_str(a[0])));
    const std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[1])));
    // Neither the cache nor the lock is touched: a poisoned compiler still
    // answers.
    auto analysis = i18n::analyze_catalog_source(path, source);
    if (!analysis) return raise(std::move(analysis.error()));
    return to_py(*analysis);
  });
}

PyObject* clear(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto compiler = TOLVO_TRY(borrow_catalog_compiler(self));
    TOLVO_TRY(read_args<0>(kClear, args, nargs, kwnames));
    // One dereference reaches the record, the arrow then goes through its unique_ptr to the
    // guarded state. If the lock reports an error, that is raised and the cache stays as it was.
    auto lock = (*compiler)->lock();
    if (!lock) return raise(std::move(lock.error()));
    // Every entry is released while the lock is held.
    auto entries = std::move(lock->state().catalogs);
    // A moved-from container is valid but its contents are unspecified; this makes the cache
    // certainly empty.
    lock->state().catalogs.clear();
    entries.clear();
    return none();
  });
}

// Static because the method descriptors keep pointers to these entries. The part of each doc up to
// `--` becomes the method's `__text_signature__`; the null entry ends the table.
PyMethodDef methods[] = {
    {"compile", as_pycfunction(compile), METH_FASTCALL | METH_KEYWORDS, "compile($self, request_json)\n--\n\n"},
    {"compile_link_unit", as_pycfunction(compile_link_unit), METH_FASTCALL | METH_KEYWORDS,
     "compile_link_unit($self, request_json)\n--\n\n"},
    {"analyze_source", as_pycfunction(analyze_source), METH_FASTCALL | METH_KEYWORDS,
     "analyze_source($self, path, source)\n--\n\n"},
    {"clear", as_pycfunction(clear), METH_FASTCALL | METH_KEYWORDS, "clear($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject* catalog_compiler_class() {
  static PyTypeObject* cell = [] {
    static PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(catalog_compiler_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_object<CatalogCompilerRecord>)},
        {Py_tp_methods, methods},
    };
    // The size must be that of the layout make_object fills. The flags that follow say not
    // subclassable, but constructible from Python through tp_new.
    return create_class({"CatalogCompiler",
                         "CatalogCompiler()\n--\n\nStateful parser cache for one complete project catalog graph.",
                         static_cast<Py_ssize_t>(sizeof(Object<CatalogCompilerRecord>)), false, true, slots,
                         nullptr});
  }();
  return cell;
}

// The type check has to come first: `take` reinterprets the pointer as
// Object<CatalogCompilerRecord> without looking at its type.
PyResult<SharedBorrow<CatalogCompilerRecord>> borrow_catalog_compiler(PyObject* self) {
  TOLVO_TRY_VOID(check_instance(self, catalog_compiler_class(), "CatalogCompiler"));
  return SharedBorrow<CatalogCompilerRecord>::take(self);
}

}  // namespace tolvo::py
