// TextCatalog: one checked plain-text Fluent source, from Python.
#include <array>

#include "tolvo_core_py/args.h"
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/text_catalog_class.h"
#include "tolvo_i18n/compiler/text_catalog.h"

namespace tolvo::py {
namespace {

using Record = i18n::TextCatalog;

// Exposes a compiled text catalog to Python as an object that can be listed and formatted but not
// changed. The constructor builds the catalog from locale, source and origin and moves it into the
// new object; the members then read it through borrow_text_catalog, which checks the object's type
// before taking a shared borrow. Catalog errors, from building or formatting, become ValueError
// through this helper. text_catalog_class ties the parts together when first called.
Failure value_error(const i18n::TextCatalogError& error) { return Failure(PyExc_ValueError, error.message()); }

PyResult<SharedBorrow<Record>> borrow_text_catalog(PyObject* self) {
  // The type check has to come first, since take reads the object's memory as one that holds a
  // Record.
  TOLVO_TRY_VOID(check_instance(self, text_catalog_class(), "TextCatalog"));
  return SharedBorrow<Record>::take(self);
}

constexpr const char* kNewParams[] = {"locale", "source", "origin"};
constexpr Signature kNew{"__new__", "TextCatalog", kNewParams, 0, 3, {}};

// All three arguments are converted before the catalog is built, and the Python object is
// allocated only once building has succeeded, so a rejected source leaves no half-made instance.
PyObject* text_catalog_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_ctor_args<3>(kNew, args, kwargs));
    std::string_view locale = TOLVO_TRY(for_argument("locale", extract_str(a[0])));
    std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[1])));
    std::string_view origin = TOLVO_TRY(for_argument("origin", extract_str(a[2])));
    auto catalog = i18n::build_text_catalog(locale, source, origin);
    if (!catalog) return std::unexpected(value_error(catalog.error()));
    return make_object(type, std::move(*catalog));
  });
}

PyObject* get_origin(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    auto catalog = TOLVO_TRY(borrow_text_catalog(self));
    return to_py(catalog->origin);
  });
}

// (identifier, has value, attribute names) per entry.
PyObject* entries(PyObject* self, PyObject*) {
  return guarded([&]() -> PyResult<PyRef> {
    // The borrow is held to the end of the lambda because entry below refers into the catalog's
    // own storage.
    auto catalog = TOLVO_TRY(borrow_text_catalog(self));
    // The list starts with null slots. On an early return it is released partly filled, which
    // CPython's list deallocation accepts.
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(catalog->entries.size())));
    if (!list) return fail_fetched();
    for (size_t i = 0; i < catalog->entries.size(); ++i) {
      const i18n::TextCatalogEntry& entry = catalog->entries[i];
      PyRef id = TOLVO_TRY(to_py(entry.id));
      PyRef has_value = TOLVO_TRY(to_py_bool(entry.has_value));
      PyRef names = TOLVO_TRY(to_py(entry.attribute_names));
      // PyTuple_Pack takes its own references, so the three PyRefs still release theirs at the end
      // of each turn.
      PyObject* tuple = PyTuple_Pack(3, id.get(), has_value.get(), names.get());
      if (tuple == nullptr) return fail_fetched();
      // Hands the tuple's only reference to the list, so it must not be released here.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tuple);
    }
    return list;
  });
}

constexpr const char* kFormatParams[] = {"message_id", "attribute"};
constexpr Signature kFormat{"format", "TextCatalog", kFormatParams, 0, 1, {}};

PyObject* format(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kFormat, args, nargs, kwnames));
    auto catalog = TOLVO_TRY(borrow_text_catalog(self));
    std::string_view message_id = TOLVO_TRY(for_argument("message_id", extract_str(a[0])));
    std::optional<std::string_view> attribute = TOLVO_TRY(for_argument("attribute", extract_optional_str(a[1])));
    // One line of text, the common case, goes to Python straight from the
    // source.
    if (auto verbatim = i18n::text_catalog_verbatim_text(*catalog, message_id, attribute)) return to_py(*verbatim);
    // Reached when there is no verbatim text to return, which is not an error in itself; failures
    // are reported by this call.
    auto text = i18n::format_text_catalog(*catalog, message_id, attribute);
    if (!text) return std::unexpected(value_error(text.error()));
    return to_py(*text);
  });
}

// The null setter makes origin read-only. The descriptor keeps a pointer to this struct, so it
// needs static storage.
PyGetSetDef origin_getter{"origin", get_origin, nullptr, nullptr, nullptr};
PyMethodDef methods[] = {
    {"entries", entries, METH_NOARGS, "entries($self)\n--\n\n"},
    {"format", as_pycfunction(format), METH_FASTCALL | METH_KEYWORDS, "format($self, message_id, attribute=None)\n--\n\n"},
};

}  // namespace

PyTypeObject* text_catalog_class() {
  // The lambda runs once, on the first call; later calls return the same type object, and its
  // reference is never dropped.
  static PyTypeObject* cell = [] {
    PyType_Slot slots[] = {{Py_tp_new, reinterpret_cast<void*>(&text_catalog_new)},
                           {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<Record>)}};
    // The instance size, the deallocator above and the borrow in borrow_text_catalog all have to
    // name the same Record layout. The false makes the class final, and the true allows
    // instantiation.
    PyTypeObject* type = create_class({"TextCatalog",
                                       "TextCatalog(locale, source, origin)\n--\n\n"
                                       "A checked expression-free source unit kept for compatibility.",
                                       sizeof(Object<Record>), false, true, slots, nullptr});
    // Entered one by one so that the class lists them in their documented order.
    PyRef origin = PyRef::steal(PyDescr_NewGetSet(type, &origin_getter));
    if (!origin) vesk::stop("failed to create type object for `TextCatalog`");
    set_class_attribute(type, "origin", origin.get());
    // Iterates by reference because each descriptor stores the address of def; a copy would leave
    // it pointing at a dead loop variable.
    for (PyMethodDef& def : methods) {
      PyRef descriptor = PyRef::steal(PyDescr_NewMethod(type, &def));
      if (!descriptor) vesk::stop("failed to create type object for `TextCatalog`");
      set_class_attribute(type, def.ml_name, descriptor.get());
    }
    return type;
  }();
  return cell;
}

}  // namespace tolvo::py
