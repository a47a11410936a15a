// _tolvo_test_hooks: entry points that stop on purpose, for the boundary
// tests, and native builders of objects that Python cannot build cheaply.
#include <cstring>

#include "fluent_hooks.h"
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/parse_diagnostic.h"

namespace tolvo::py {
namespace {

constexpr const char* kMessageParam[] = {"message"};
constexpr Signature kStop{"stop", nullptr, kMessageParam, 0, 1, {}};

// stop(message): ends the call with an internal stop carrying `message`.
PyObject* stop(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kStop, args, nargs, kwnames));
    std::string_view message = TOLVO_TRY(for_argument("message", extract_str(a[0])));
    vesk::stop(message);
  });
}

// An object whose record stops while it is released.
// Only the instance that ends up inside the object is armed.
struct StopsOnRelease {
  StopsOnRelease() = default;
  StopsOnRelease(StopsOnRelease&& other) noexcept : armed(std::exchange(other.armed, false)) {}
  ~StopsOnRelease() noexcept(false) {
    if (armed) vesk::stop("stopped while releasing");
  }
  bool armed = true;
};

PyTypeObject* stops_on_release_class() {
  static PyTypeObject* cell = [] {
    PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<StopsOnRelease>)}};
    return create_class({"StopsOnRelease", nullptr, sizeof(Object<StopsOnRelease>), false, false, slots, nullptr});
  }();
  return cell;
}

// stops_on_release(): an object whose deallocation stops.
PyObject* stops_on_release(PyObject*, PyObject*) {
  return guarded([&]() -> PyResult<PyRef> { return make_object(stops_on_release_class(), StopsOnRelease{}); });
}

namespace tp = tolvo::template_parser;

// The class object `cls` when it is the class `name` holding records of
// `size` bytes in its layout; a TypeError otherwise.
PyResult<PyTypeObject*> expect_class(PyObject* cls, const char* name, size_t size) {
  if (!PyType_Check(cls)) return fail_type_error("expected a class");
  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  const char* dot = std::strrchr(type->tp_name, '.');
  if (std::strcmp(dot != nullptr ? dot + 1 : type->tp_name, name) != 0 ||
      type->tp_basicsize != static_cast<Py_ssize_t>(size)) {
    return fail_type_error(std::string("expected the class ") + name);
  }
  return type;
}

tp::Token token(std::string content, uint64_t start) {
  return tp::Token{std::move(content), start, start + 1, {1, start + 1}};
}

constexpr const char* kNestedParams[] = {"cls", "depth"};
constexpr Signature kNested{"nested_template", nullptr, kNestedParams, 0, 2, {}};

// nested_template(cls, depth): a Template (of `cls`, which must be
// template_parser.Template) whose only element is a <div> node with a body,
// `depth` times over, around the text "x". Built in linear time, where the
// constructors, copying their arguments, take quadratic time.
PyObject* nested_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kNested, args, nargs, kwnames));
    PyTypeObject* type = TOLVO_TRY(expect_class(a[0], "Template", sizeof(Object<tp::Template>)));
    uint64_t depth = TOLVO_TRY(for_argument("depth", extract_u64(a[1])));
    // Elements are moved in: an initializer list would copy each subtree.
    tp::Template t;
    t.elements.push_back(tp::TemplateElement{tp::Text{token("x", 0)}});
    for (uint64_t i = 0; i < depth; ++i) {
      tp::HtmlStartTag start{token("<div>", 0), token("div", 1), {}, false, {}};
      tp::HtmlEndTag end{token("</div>", 2), token("div", 3), {}};
      tp::NodeWithBody node{std::move(start), std::move(end), std::move(t), {}, {}, {}, false};
      t = tp::Template();
      t.elements.push_back(tp::TemplateElement{tp::Node{std::move(node)}});
    }
    return make_object(type, std::move(t));
  });
}

constexpr const char* kDiagnosticParams[] = {"cls",        "code",         "message",  "start_index",
                                             "end_index",  "start_line",   "start_column", "end_line",
                                             "end_column"};
constexpr Signature kDiagnostic{"parse_diagnostic", nullptr, kDiagnosticParams, 0, 3, {}};

// parse_diagnostic(cls, code, message, start_index=None, ...): a
// ParseDiagnostic (of `cls`, which must be template_parser.ParseDiagnostic)
// holding the given record, as the parse entry will make them.
PyObject* parse_diagnostic(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<9>(kDiagnostic, args, nargs, kwnames));
    PyTypeObject* type =
        TOLVO_TRY(expect_class(a[0], "ParseDiagnostic", sizeof(FrozenObject<tp::ParseDiagnostic>)));
    tp::ParseDiagnostic record;
    record.code = TOLVO_TRY(extract_str(a[1]));
    record.message = TOLVO_TRY(extract_str(a[2]));
    std::optional<uint64_t>* positions[] = {&record.start_index,  &record.end_index, &record.start_line,
                                            &record.start_column, &record.end_line,  &record.end_column};
    for (size_t i = 0; i < 6; ++i) {
      PyObject* value = a[3 + i];
      if (value != nullptr && value != Py_None) *positions[i] = TOLVO_TRY(extract_u64(value));
    }
    return make_frozen_object(type, std::move(record));
  });
}

PyMethodDef methods[] = {
    {"stop", as_pycfunction(stop), METH_FASTCALL | METH_KEYWORDS, "stop(message)\n--\n\nStop the call."},
    {"stops_on_release", stops_on_release, METH_NOARGS, "stops_on_release()\n--\n\nAn object that stops when freed."},
    {"nested_template", as_pycfunction(nested_template), METH_FASTCALL | METH_KEYWORDS,
     "nested_template(cls, depth)\n--\n\nA Template nested `depth` bodies deep."},
    {"parse_diagnostic", as_pycfunction(parse_diagnostic), METH_FASTCALL | METH_KEYWORDS,
     "parse_diagnostic(cls, code, message, start_index=None, end_index=None, start_line=None, start_column=None, "
     "end_line=None, end_column=None)\n--\n\nA ParseDiagnostic holding the given record."},
    {"fluent_parse_json", as_pycfunction(fluent_parse_json), METH_FASTCALL | METH_KEYWORDS,
     "fluent_parse_json(source, nesting_limit=16)\n--\n\nThe Fluent parse of `source` as JSON."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_tolvo_test_hooks", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace tolvo::py

extern "C" PyMODINIT_FUNC PyInit__tolvo_test_hooks() { return PyModule_Create(&tolvo::py::module_def); }
