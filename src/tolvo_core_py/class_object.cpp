// Creation of class objects from their specifications.
#include "tolvo_core_py/class_object.h"

#include <cstring>
#include <string>
#include <vector>

#include "tolvo_core_py/convert.h"
#include "vesk_support/stop.h"

namespace tolvo::py {

PyTypeObject* create_class(const ClassSpec& spec) {
  // PyType_FromSpec splits at the last dot: "builtins.CatalogCompiler" gives `__module__`
  // "builtins" and `__name__` "CatalogCompiler".
  std::string type_name = std::string("builtins.") + spec.name;
  // Copied so that the doc, the base and the terminator can be appended; the terminator must stay
  // last.
  std::vector<PyType_Slot> slots(spec.slots.begin(), spec.slots.end());
  if (spec.doc != nullptr) slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc)});
  if (spec.base != nullptr) slots.push_back({Py_tp_base, spec.base});
  slots.push_back({0, nullptr});

  // An immutable type refuses attribute assignment, which is why set_class_attribute writes to the
  // type's dictionary directly.
  unsigned int flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
  if (spec.subclassable) flags |= Py_TPFLAGS_BASETYPE;
  if (!spec.constructible) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;

  PyType_Spec type_spec{
      .name = type_name.c_str(),
      .basicsize = static_cast<int>(spec.basicsize),
      .itemsize = 0,
      .flags = flags,
      .slots = slots.data(),
  };
  PyObject* type = PyType_FromSpec(&type_spec);
  if (type == nullptr) {
    PyErr_Print();
    vesk::stop(std::string("failed to create type object for `") + spec.name + "`");
  }
  return reinterpret_cast<PyTypeObject*>(type);
}

void set_class_attribute(PyTypeObject* type, const char* name, PyObject* value) {
  if (PyDict_SetItemString(type->tp_dict, name, value) < 0) {
    PyErr_Print();
    // Cuts "builtins.X" back to "X", so the message matches the one in create_class.
    const char* dot = std::strrchr(type->tp_name, '.');
    vesk::stop(std::string("failed to create type object for `") + (dot != nullptr ? dot + 1 : type->tp_name) + "`");
  }
  // Writing to the dictionary bypasses the type's attribute cache; this invalidates it so that
  // lookups see the new entry.
  PyType_Modified(type);
}

PyResult<void> check_instance(PyObject* obj, PyTypeObject* type, const char* class_name) {
  if (!PyObject_TypeCheck(obj, type)) return std::unexpected(cast_error(obj, class_name));
  return {};
}

}  // namespace tolvo::py
