// The extension module: its init function and the body that fills the five submodules.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/once.h"
#include "tolvo_core_py/ref.h"
#include "tolvo_core_py/registry.h"
#include "tolvo_html_transform/html_syntax.h"
#include "vesk_support/stop.h"

namespace tolvo::py {
namespace {

// Builds the extension module once per process and hands the same object to each later import in
// the same interpreter. The import hook calls init_module, which claims the process for the
// current interpreter, then runs fill_module under a once flag and caches the result in
// module_cell. fill_module creates the five submodules in turn, attaching each to the parent
// before adding its functions, classes and constants. Additions go through add_member, which keeps
// `__all__` in step with the attributes. Errors travel back as PyResult values and become the
// pending Python exception only in init_module.
constexpr const char kModuleDoc[] =
    "The single Python interface of the tolvo_core native core.\n"
    "\n"
    "It brings together all of the core's packages and exposes each of them as a\n"
    "submodule: html_transform, i18n, safe_eval, template_formatter and\n"
    "template_parser.\n"
    "\n"
    "Note: the name of this module must match the module name set in the build\n"
    "configuration of the Python package.";

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_tolvo_core",
    kModuleDoc,
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The identifier of the first interpreter that ran the init function.
std::atomic<int64_t> first_interpreter{-1};
// The flag lets one thread at a time into the build. The cell is written inside that build with
// the interpreter lock held, and it owns one reference that is not given up again, so a non-null
// cell means a fully filled module.
std::once_flag module_flag;
PyObject* module_cell = nullptr;

// Appends `name` to the module's __all__ (created if missing) and sets the
// member under that name. Takes over `member`.
PyResult<void> add_member(PyObject* module, std::string_view name, PyRef member) {
  // A new module has no `__all__`, so the first member added creates the list and later ones
  // extend it. Only AttributeError counts as missing; another error from the lookup is passed on
  // instead of being hidden by a fresh list.
  PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return fail_fetched();
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return fail_fetched();
  }
  auto py_name = to_py(name);
  if (!py_name) return std::unexpected(std::move(py_name.error()));
  // The append comes before the attribute is set, so the order of `__all__` is the order of the
  // calls. A value that is not a list, or a failed append, ends in a stop and not in a Python
  // error, which is why the pending exception is cleared first.
  if (!PyList_Check(all.get()) || PyList_Append(all.get(), py_name->get()) < 0) {
    PyErr_Clear();
    vesk::stop("could not append __name__ to __all__");
  }
  if (PyObject_SetAttr(module, py_name->get(), member.get()) < 0) return fail_fetched();
  return {};
}

// Two references result: the parent holds one through its attribute and the caller gets the other
// to fill the submodule. The module gets the bare name, such as `i18n`, without the parent's name
// in front, and add_functions passes that same name on to the functions.
PyResult<PyRef> add_submodule(PyObject* parent, const char* name) {
  PyRef sub = PyRef::steal(PyModule_New(name));
  if (!sub) return fail_fetched();
  if (auto r = add_member(parent, name, PyRef::borrow(sub.get())); !r) return std::unexpected(std::move(r.error()));
  return sub;
}

PyResult<void> add_functions(PyObject* sub, std::span<PyMethodDef> defs) {
  PyRef module_name = PyRef::steal(PyModule_GetNameObject(sub));
  if (!module_name) return fail_fetched();
  for (PyMethodDef& def : defs) {
    // CPython keeps the pointer to `def` and does not copy the entry, so the tables must outlive
    // the functions; a table on the stack would leave them dangling. The submodule becomes the
    // function's self object and its name the function's `__module__`.
    PyRef fn = PyRef::steal(PyCFunction_NewEx(&def, sub, module_name.get()));
    if (!fn) return fail_fetched();
    PyRef fn_name = PyRef::steal(PyObject_GetAttrString(fn.get(), "__name__"));
    if (!fn_name) return fail_fetched();
    auto name = extract_str(fn_name.get());
    if (!name) return std::unexpected(std::move(name.error()));
    if (auto r = add_member(sub, *name, std::move(fn)); !r) return r;
  }
  return {};
}

PyResult<void> add_classes(PyObject* sub, std::span<const ClassEntry> classes) {
  for (const ClassEntry& entry : classes) {
    PyTypeObject* type = entry.get();
    // The getter's pointer is borrowed, so an extra reference is taken for add_member to consume.
    // Stealing it here would drop a reference that this code does not own.
    if (auto r = add_member(sub, entry.name, PyRef::borrow(reinterpret_cast<PyObject*>(type))); !r) return r;
  }
  return {};
}

// A frozenset holding `items`, added in order.
PyResult<PyRef> make_frozenset(std::span<const char* const> items) {
  // PySet_Add may change a frozenset only while it is new and no other code has seen it, so the
  // set is filled completely before it is returned. A repeated item would simply be absorbed.
  PyRef set = PyRef::steal(PyFrozenSet_New(nullptr));
  if (!set) return fail_fetched();
  for (const char* item : items) {
    auto text = to_py(std::string_view(item));
    if (!text) return text;
    if (PySet_Add(set.get(), text->get()) < 0) return fail_fetched();
  }
  return set;
}

// These eight names are also the keys of kStructuralTagAttributeNames, so a tag added here needs a
// row there as well for the two exported constants to agree.
constexpr const char* kReservedTagNames[] = {"c-if", "c-elif", "c-else", "c-for",
                                             "c-empty", "c-raw", "c-fill", "c-slot"};
constexpr const char* kTolvoDirectiveNames[] = {"c-if",   "c-elif",    "c-else",    "c-for",   "c-empty",
                                                "c-bind", "#c-key",    "#c-ignore", "$c-props", "c-$c-props"};

// A row only views its attribute array, so the arrays it points to need static storage, as the
// constants below have.
struct StructuralRow {
  const char* tag;
  std::span<const char* const> attributes;
};
constexpr const char* kCondAttr[] = {"cond"};
constexpr const char* kEachAttr[] = {"each"};
constexpr const char* kFillAttrs[] = {"name", "c-name", "data", "fallback", "c-bind"};
constexpr const char* kSlotAttrs[] = {"name", "c-name", "required", "c-required", "c-bind",
                                      "c-if", "c-elif", "c-else",   "c-for",      "c-empty"};
// Tags without attributes still get a row with an empty span. Python code can then look up `c-raw`
// and receive an empty frozenset where a missing row would raise KeyError.
constexpr StructuralRow kStructuralTagAttributeNames[] = {
    {"c-if", kCondAttr}, {"c-elif", kCondAttr}, {"c-else", {}},        {"c-for", kEachAttr},
    {"c-empty", {}},     {"c-raw", {}},         {"c-fill", kFillAttrs}, {"c-slot", kSlotAttrs},
};

PyResult<void> add_template_parser_constants(PyObject* sub) {
  const std::pair<const char*, std::span<const char* const>> sets[] = {
      {"HTML_VOID_ELEMENTS", html::kVoidElements},
      {"RESERVED_TAG_NAMES", kReservedTagNames},
      {"TOLVO_DIRECTIVE_NAMES", kTolvoDirectiveNames},
  };
  for (const auto& [name, items] : sets) {
    auto set = make_frozenset(items);
    if (!set) return std::unexpected(std::move(set.error()));
    if (auto r = add_member(sub, name, std::move(*set)); !r) return r;
  }
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return fail_fetched();
  for (const StructuralRow& row : kStructuralTagAttributeNames) {
    auto set = make_frozenset(row.attributes);
    if (!set) return std::unexpected(std::move(set.error()));
    // The dict takes its own reference to the set, so the one held by `set` can go at the end of
    // each round.
    if (PyDict_SetItemString(dict.get(), row.tag, set->get()) < 0) return fail_fetched();
  }
  PyRef types = PyRef::steal(PyImport_ImportModule("types"));
  if (!types) return fail_fetched();
  PyRef proxy_type = PyRef::steal(PyObject_GetAttrString(types.get(), "MappingProxyType"));
  if (!proxy_type) return fail_fetched();
  // The proxy is a read-only view and not a copy. The local reference to the dict is dropped on
  // return, which leaves no direct handle through which the mapping could be changed from here.
  PyRef proxy = PyRef::steal(PyObject_CallOneArg(proxy_type.get(), dict.get()));
  if (!proxy) return fail_fetched();
  return add_member(sub, "STRUCTURAL_TAG_ATTRIBUTE_NAMES", std::move(proxy));
}

// The first failure ends the filling at once and leaves the module incomplete. The caller must
// then discard it, as init_module does by caching only after success.
PyResult<void> fill_module(PyObject* module) {
  auto html = add_submodule(module, "html_transform");
  if (!html) return std::unexpected(std::move(html.error()));
  if (auto r = add_functions(html->get(), html_transform_functions()); !r) return r;

  auto i18n = add_submodule(module, "i18n");
  if (!i18n) return std::unexpected(std::move(i18n.error()));
  if (auto r = add_functions(i18n->get(), i18n_functions()); !r) return r;
  if (auto r = add_classes(i18n->get(), i18n_classes()); !r) return r;
  if (auto r = add_member(i18n->get(), "I18nCompileError", PyRef::borrow(i18n_compile_error_type())); !r) return r;

  auto safe_eval = add_submodule(module, "safe_eval");
  if (!safe_eval) return std::unexpected(std::move(safe_eval.error()));
  if (auto r = add_functions(safe_eval->get(), safe_eval_functions()); !r) return r;

  auto formatter = add_submodule(module, "template_formatter");
  if (!formatter) return std::unexpected(std::move(formatter.error()));
  if (auto r = add_functions(formatter->get(), template_formatter_functions()); !r) return r;
  if (auto r = add_classes(formatter->get(), template_formatter_classes()); !r) return r;
  if (auto r = add_member(formatter->get(), "TemplateFormatError", PyRef::borrow(template_format_error_type())); !r) {
    return r;
  }

  auto parser = add_submodule(module, "template_parser");
  if (!parser) return std::unexpected(std::move(parser.error()));
  if (auto r = add_functions(parser->get(), template_parser_functions()); !r) return r;
  if (auto r = add_classes(parser->get(), template_parser_classes()); !r) return r;
  return add_template_parser_constants(parser->get());
}

PyObject* init_module() {
  int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  // An ID of -1 signals failure and is also the unclaimed value of first_interpreter, so it must
  // be turned away before the exchange below.
  if (id == -1) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return nullptr;
  }
  int64_t expected = -1;
  // Say the first import runs in interpreter 0: the exchange replaces -1 with 0 and succeeds. A
  // repeat there fails the exchange but loads 0 into `expected`, which equals `id`, so it goes on.
  // Interpreter 1 also finds 0, which differs, and gets the ImportError. The claim is made before
  // the build and stays even if the build fails.
  if (!first_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    PyErr_SetString(PyExc_ImportError,
                    "tolvo_core does not support sub-interpreters: it can only be imported in the first "
                    "interpreter of a process");
    return nullptr;
  }
  if (module_cell == nullptr) {
    bool built = run_once_releasing_gil(module_flag, [] {
      PyRef module = PyRef::steal(PyModule_Create2(&module_def, 1013));
      if (!module) return false;
      // A failed build (an error or a stop) releases the half-filled module
      // and caches nothing, so the next import builds afresh.
      if (auto r = fill_module(module.get()); !r) {
        std::move(r.error()).restore();
        return false;
      }
      // Publishing the pointer is the last step, so a half-filled module is never visible through
      // the cell.
      module_cell = module.release();
      return true;
    });
    if (!built && module_cell == nullptr) return nullptr;
  }
  // The import machinery receives its own reference, while the cell keeps the one it took over
  // from the build.
  Py_INCREF(module_cell);
  return module_cell;
}

}  // namespace

}  // namespace tolvo::py

extern "C" PyMODINIT_FUNC PyInit__tolvo_core() {
  // A C++ exception must not cross into the interpreter's C code, so it is caught here, and the
  // null return reports the failure to the import.
  try {
    return tolvo::py::init_module();
  } catch (...) {
    tolvo::py::raise_current_exception();
  }
  return nullptr;
}
