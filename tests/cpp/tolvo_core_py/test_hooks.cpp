// _tolvo_test_hooks: entry points that stop on purpose, for the boundary tests.
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/entry.h"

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

PyMethodDef methods[] = {
    {"stop", as_pycfunction(stop), METH_FASTCALL | METH_KEYWORDS, "stop(message)\n--\n\nStop the call."},
    {"stops_on_release", stops_on_release, METH_NOARGS, "stops_on_release()\n--\n\nAn object that stops when freed."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_tolvo_test_hooks", nullptr, -1, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace tolvo::py

extern "C" PyMODINIT_FUNC PyInit__tolvo_test_hooks() { return PyModule_Create(&tolvo::py::module_def); }
