// Class objects of services whose implementation has not landed yet.
#pragma once

#include "tolvo_core_py/args.h"
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/registry.h"

namespace tolvo::py {

/// tp_new of a class whose constructor is not built yet: reads the arguments
/// by `Sig` (so argument errors already read as they will), runs `Convert` on
/// the slots, then raises NotImplementedError naming "<Class>.__new__()".
template <const Signature& Sig, size_t N, PyResult<void> (*Convert)(const std::array<PyObject*, N>&)>
PyObject* pending_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyResult<PyRef> {
    auto slots = TOLVO_TRY(read_ctor_args<N>(Sig, args, kwargs));
    TOLVO_TRY_VOID(Convert(slots));
    return not_implemented((std::string(Sig.owner) + ".__new__()").c_str());
  });
}

/// A converter that accepts the slots unchanged.
template <size_t N>
PyResult<void> accept_any(const std::array<PyObject*, N>&) {
  return {};
}

/// Creates the class object of a not-yet-built class.
inline PyTypeObject* create_pending_class(const char* name, const char* doc, bool subclassable, newfunc ctor,
                                          PyTypeObject* base = nullptr) {
  PyType_Slot slots[] = {{Py_tp_new, reinterpret_cast<void*>(ctor)}};
  ClassSpec spec{name, doc, static_cast<Py_ssize_t>(sizeof(PyObject)), subclassable, ctor != nullptr,
                 ctor != nullptr ? std::span<const PyType_Slot>(slots) : std::span<const PyType_Slot>(), base};
  return create_class(spec);
}

}  // namespace tolvo::py
