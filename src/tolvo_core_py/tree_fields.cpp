// Field conversions of the syntax-tree classes and their value comparison.
#include <string>

#include "tolvo_core_py/tree_class.h"
#include "vesk_support/stop.h"

namespace tolvo::py {

PyResult<PyRef> field_to_py(Owner, const std::string& text) { return to_py(std::string_view(text)); }

PyResult<PyRef> field_to_py(Owner, const tp::TokenText& text) { return to_py(text.view()); }

PyResult<PyRef> field_to_py(Owner, uint64_t value) { return to_py(value); }

PyResult<PyRef> field_to_py(Owner, bool value) { return to_py_bool(value); }

// `PyUnicode_FromOrdinal` sets a ValueError for a number above 0x10FFFF, which `fail_fetched`
// passes on. On success it returns a new reference, so `steal` takes it over without another
// increment.
PyResult<PyRef> field_to_py(Owner, char32_t c) {
  PyObject* s = PyUnicode_FromOrdinal(static_cast<int>(c));
  if (s == nullptr) return fail_fetched();
  return PyRef::steal(s);
}

PyResult<PyRef> field_to_py(Owner, const tp::LineCol& line_col) {
  return to_py_pair(line_col.line, line_col.column);
}

// The index of the active alternative picks the Python class, so reordering the variant changes
// which class an element gets. The element goes in by address together with its owner. The node
// overload below works the same way.
PyResult<PyRef> field_to_py(Owner owner, const tp::TemplateElement& element) {
  return share_tree_object(template_element_variant_class(element.value.index()), &element, owner);
}

PyResult<PyRef> field_to_py(Owner owner, const tp::Node& node) {
  return share_tree_object(node_variant_class(node.value.index()), &node, owner);
}

PyResult<PyRef> field_to_py(Owner, const tp::Template& t) { return wrap_template(t); }

// Each call builds a new dict, so a change Python makes to the result does not reach the map.
PyResult<PyRef> field_to_py(Owner, const SlotDataFields& map) {
  PyRef dict = PyRef::steal(PyDict_New());
  if (!dict) return fail_fetched();
  for (const auto& [key, names] : map) {
    PyRef py_key = TOLVO_TRY(to_py(std::string_view(key)));
    PyRef py_names = TOLVO_TRY(to_py(names));
    // `PyDict_SetItem` takes its own references, so both `PyRef`s still release theirs at the end
    // of each turn.
    if (PyDict_SetItem(dict.get(), py_key.get(), py_names.get()) < 0) return fail_fetched();
  }
  return dict;
}

PyResult<void> extract_field(PyObject* obj, std::string& out) {
  out = TOLVO_TRY(extract_str(obj));
  return {};
}

PyResult<void> extract_field(PyObject* obj, tp::TokenText& out) {
  out = tp::TokenText(TOLVO_TRY(extract_str(obj)));
  return {};
}

PyResult<void> extract_field(PyObject* obj, uint64_t& out) {
  out = TOLVO_TRY(extract_u64(obj));
  return {};
}

PyResult<void> extract_field(PyObject* obj, bool& out) {
  out = TOLVO_TRY(extract_bool(obj));
  return {};
}

PyResult<void> extract_field(PyObject* obj, char32_t& out) {
  // Through the UTF-8 form, so that a lone surrogate fails as text does.
  TOLVO_TRY(extract_str(obj));
  // The length counts code points: a precomposed "é" has 1 and passes, while "e" plus a combining
  // accent has 2 and fails, as does the empty string.
  if (PyUnicode_GetLength(obj) != 1) return fail_value_error("expected a string of length 1");
  out = static_cast<char32_t>(PyUnicode_ReadChar(obj, 0));
  return {};
}

// Tuple subclasses pass, lists do not. `line` is stored before the second item is read, so a
// failure on the column leaves `out` half updated.
PyResult<void> extract_field(PyObject* obj, tp::LineCol& out) {
  if (!PyTuple_Check(obj)) return std::unexpected(cast_error(obj, "tuple"));
  Py_ssize_t size = PyTuple_GET_SIZE(obj);
  if (size != 2) {
    return fail_value_error("expected tuple of length 2, but got tuple of length " + std::to_string(size));
  }
  out.line = TOLVO_TRY(extract_u64(PyTuple_GET_ITEM(obj, 0)));
  out.column = TOLVO_TRY(extract_u64(PyTuple_GET_ITEM(obj, 1)));
  return {};
}

PyResult<void> extract_field(PyObject* obj, SlotDataFields& out) {
  PyObject* dict = TOLVO_TRY(extract_dict(obj));
  // Old entries are dropped before the dict is read. If a key or value fails later, `out` keeps
  // the entries read up to then.
  out.clear();
  DictItems items(dict);
  PyRef key;
  PyRef value;
  while (items.next(key, value)) {
    std::string name(TOLVO_TRY(extract_str(key.get())));
    out.insert_or_assign(std::move(name), TOLVO_TRY(extract_str_vec(value.get())));
  }
  return {};
}

// `equal` runs only once `b` is known to be an instance of the type of `a` or of a subclass, so it
// may rely on that.
PyResult<PyRef> compare_by_value(PyObject* a, PyObject* b, int op, PyResult<bool> (*equal)(PyObject*, PyObject*)) {
  switch (op) {
    case Py_EQ:
      if (!PyObject_TypeCheck(b, Py_TYPE(a))) return PyRef::borrow(Py_NotImplemented);
      return to_py_bool(TOLVO_TRY(equal(a, b)));
    case Py_NE: {
      // Goes through the full Python protocol instead of calling `equal`. For `node != 5`, if
      // neither side can compare, `==` falls back to identity and gives False, so the answer here
      // is True.
      PyRef eq = PyRef::steal(PyObject_RichCompare(a, b, Py_EQ));
      if (!eq) return fail_fetched();
      int truth = PyObject_IsTrue(eq.get());
      if (truth < 0) return fail_fetched();
      return to_py_bool(truth == 0);
    }
    case Py_LT:
    case Py_LE:
    case Py_GT:
    case Py_GE:
      return PyRef::borrow(Py_NotImplemented);
    default:
      vesk::stop("invalid compareop");
  }
}

PyRef match_args(std::initializer_list<const char*> names) {
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
  if (!tuple) {
    PyErr_Print();
    vesk::stop("failed to create __match_args__");
  }
  Py_ssize_t i = 0;
  for (const char* name : names) {
    PyObject* text = PyUnicode_InternFromString(name);
    if (text == nullptr) {
      PyErr_Print();
      vesk::stop("failed to create __match_args__");
    }
    // Takes over the reference to `text`, so it must not be released here.
    PyTuple_SET_ITEM(tuple.get(), i++, text);
  }
  return tuple;
}

}  // namespace tolvo::py
