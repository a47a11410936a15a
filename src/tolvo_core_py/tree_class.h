// Shared machinery of the syntax-tree classes: which class shows which
// record, conversions of fields in both directions, and the generic slots
// (constructor, getter, comparison, repr) built from them.
//
// Every object owns one native record by value. Constructors convert their
// arguments in parameter order and copy nested records; every read builds
// new Python objects from the stored value, so nothing is shared between
// objects.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tolvo_core_py/args.h"
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/template_tree.h"
#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/ast_debug.h"
#include "tolvo_template_parser/parse_diagnostic.h"
#include "tolvo_template_parser/tag_rules.h"

namespace tolvo::py {

namespace tp = tolvo::template_parser;

// Class getters of the tree (template_tree.h has the ones other entry files use).
PyTypeObject* token_class();
PyTypeObject* comment_class();
PyTypeObject* text_class();
PyTypeObject* expr_class();
PyTypeObject* html_attr_kind_class();
PyTypeObject* fill_data_field_class();
PyTypeObject* fill_data_pattern_class();
PyTypeObject* html_attr_class();
PyTypeObject* html_start_tag_class();
PyTypeObject* html_end_tag_class();
PyTypeObject* static_named_slot_class();
PyTypeObject* template_element_class();
PyTypeObject* node_class();
/// The variant class of `TemplateElement` for the variant index 0 (Node),
/// 1 (Expr) or 2 (Text), and of `Node` for 0 (SelfClosing) or 1 (WithBody).
PyTypeObject* template_element_variant_class(size_t index);
PyTypeObject* node_variant_class(size_t index);

/// The class that shows a record type: `type()` is the class (for the two
/// choice types the base class, which every variant class derives from),
/// `name` the name used in cast errors, `frozen` whether objects use the
/// frozen layout (no borrow counter).
template <class T>
struct TreeClass;

#define TOLVO_TREE_CLASS(T, getter, class_name, is_frozen)    \
  template <>                                                  \
  struct TreeClass<T> {                                        \
    static PyTypeObject* type() { return getter(); }           \
    static constexpr const char* name = class_name;            \
    static constexpr bool frozen = is_frozen;                  \
  }
TOLVO_TREE_CLASS(tp::Token, token_class, "Token", false);
TOLVO_TREE_CLASS(tp::Comment, comment_class, "Comment", false);
TOLVO_TREE_CLASS(tp::Text, text_class, "Text", false);
TOLVO_TREE_CLASS(tp::Expr, expr_class, "Expr", false);
TOLVO_TREE_CLASS(tp::HtmlAttrKind, html_attr_kind_class, "HtmlAttrKind", false);
TOLVO_TREE_CLASS(tp::FillDataField, fill_data_field_class, "FillDataField", false);
TOLVO_TREE_CLASS(tp::FillDataPattern, fill_data_pattern_class, "FillDataPattern", false);
TOLVO_TREE_CLASS(tp::HtmlAttr, html_attr_class, "HtmlAttr", false);
TOLVO_TREE_CLASS(tp::HtmlStartTag, html_start_tag_class, "HtmlStartTag", false);
TOLVO_TREE_CLASS(tp::HtmlEndTag, html_end_tag_class, "HtmlEndTag", false);
TOLVO_TREE_CLASS(tp::StaticNamedSlot, static_named_slot_class, "StaticNamedSlot", false);
TOLVO_TREE_CLASS(tp::Template, template_class, "Template", false);
TOLVO_TREE_CLASS(tp::TemplateElement, template_element_class, "TemplateElement", true);
TOLVO_TREE_CLASS(tp::Node, node_class, "Node", true);
TOLVO_TREE_CLASS(tp::TagRules, tag_rules_class, "TagRules", false);
TOLVO_TREE_CLASS(tp::ParseDiagnostic, parse_diagnostic_class, "ParseDiagnostic", true);
#undef TOLVO_TREE_CLASS

template <class T>
concept TreeRecord = requires { TreeClass<T>::type(); };

/// Runs `read(const T&)` on the record of `obj` (an object of T's class):
/// under a shared borrow, or directly for the frozen layout.
template <class T, class F>
std::invoke_result_t<F, const T&> with_value(PyObject* obj, F&& read) {
  if constexpr (TreeClass<T>::frozen) {
    return read(std::as_const(as_frozen_object<T>(obj)->value));
  } else {
    auto borrow = SharedBorrow<T>::take(obj);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return read(**borrow);
  }
}

/// A new object of `type` (T's class or one of its variant classes) owning `value`.
template <class T>
PyResult<PyRef> make_tree_object(PyTypeObject* type, T&& value) {
  if constexpr (TreeClass<std::decay_t<T>>::frozen) {
    return make_frozen_object(type, std::forward<T>(value));
  } else {
    return make_object(type, std::forward<T>(value));
  }
}

// ---- Native values to Python: every call builds new objects. ----

using SlotDataFields = std::map<std::string, std::vector<std::string>, std::less<>>;

PyResult<PyRef> field_to_py(const std::string& text);
PyResult<PyRef> field_to_py(uint64_t value);
PyResult<PyRef> field_to_py(bool value);
PyResult<PyRef> field_to_py(char32_t c);
PyResult<PyRef> field_to_py(const tp::LineCol& line_col);
/// An object of the element's variant class.
PyResult<PyRef> field_to_py(const tp::TemplateElement& element);
/// An object of the node's variant class.
PyResult<PyRef> field_to_py(const tp::Node& node);
/// A dict whose items are inserted in key order.
PyResult<PyRef> field_to_py(const SlotDataFields& map);
template <TreeRecord T>
PyResult<PyRef> field_to_py(const T& record);
template <class T>
PyResult<PyRef> field_to_py(const std::vector<T>& items);
template <class T>
PyResult<PyRef> field_to_py(const std::optional<T>& value);

template <TreeRecord T>
PyResult<PyRef> field_to_py(const T& record) {
  return make_tree_object(TreeClass<T>::type(), T(record));
}

template <class T>
PyResult<PyRef> field_to_py(const std::vector<T>& items) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return fail_fetched();
  for (size_t i = 0; i < items.size(); ++i) {
    PyRef item = TOLVO_TRY(field_to_py(items[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

template <class T>
PyResult<PyRef> field_to_py(const std::optional<T>& value) {
  if (!value) return none();
  return field_to_py(*value);
}

// ---- Python arguments to native values. Each converts one argument and
// stores it into `out`; nothing is checked between fields. Failures are
// unwrapped (read_field puts the parameter's name in front). ----

PyResult<void> extract_field(PyObject* obj, std::string& out);
PyResult<void> extract_field(PyObject* obj, uint64_t& out);
PyResult<void> extract_field(PyObject* obj, bool& out);
/// None is not accepted here (see the optional overload); a `str` of exactly
/// one character, else ValueError "expected a string of length 1".
PyResult<void> extract_field(PyObject* obj, char32_t& out);
/// A tuple (or subclass) of exactly two unsigned integers.
PyResult<void> extract_field(PyObject* obj, tp::LineCol& out);
/// A dict (or subclass) of `str` to sequences of `str`, walked in its order.
PyResult<void> extract_field(PyObject* obj, SlotDataFields& out);
template <TreeRecord T>
PyResult<void> extract_field(PyObject* obj, T& out);
template <class T>
PyResult<void> extract_field(PyObject* obj, std::vector<T>& out);
template <class T>
PyResult<void> extract_field(PyObject* obj, std::optional<T>& out);

/// An object of T's class (or a subtype): its record is copied.
template <TreeRecord T>
PyResult<void> extract_field(PyObject* obj, T& out) {
  TOLVO_TRY_VOID(check_instance(obj, TreeClass<T>::type(), TreeClass<T>::name));
  return with_value<T>(obj, [&](const T& value) -> PyResult<void> {
    out = value;
    return {};
  });
}

/// A sequence other than `str`, read by iterating it once.
template <class T>
PyResult<void> extract_field(PyObject* obj, std::vector<T>& out) {
  out = TOLVO_TRY(extract_vec<T>(obj, [](PyObject* item) -> PyResult<T> {
    T value{};
    TOLVO_TRY_VOID(extract_field(item, value));
    return value;
  }));
  return {};
}

/// None gives the absent value.
template <class T>
PyResult<void> extract_field(PyObject* obj, std::optional<T>& out) {
  if (obj == Py_None) {
    out.reset();
    return {};
  }
  T value{};
  TOLVO_TRY_VOID(extract_field(obj, value));
  out = std::move(value);
  return {};
}

/// Converts the argument of parameter `name` into `field`; an omitted
/// argument (nullptr) keeps the field's default. A TypeError is reported with
/// the parameter's name in front.
template <class F>
PyResult<void> read_field(const char* name, PyObject* obj, F& field) {
  if (obj == nullptr) return {};
  return for_argument(name, extract_field(obj, field));
}

// ---- Generic slots. ----

/// tp_new of a class whose parameters are the fields `Members` of `T`, in
/// order, named by `Sig`; the built `T` is stored as `Stored` (the record
/// itself, or the choice type that holds it).
template <class Stored, class T, const Signature& Sig, auto... Members>
PyObject* record_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyResult<PyRef> {
    auto slots = TOLVO_TRY(read_ctor_args<sizeof...(Members)>(Sig, args, kwargs));
    T value{};
    PyResult<void> status;
    size_t i = 0;
    // Converts the fields in order and stops at the first failure.
    static_cast<void>(
        ((status = read_field(Sig.positional[i], slots[i], value.*Members), ++i, status.has_value()) && ...));
    if (!status) return std::unexpected(std::move(status.error()));
    return make_tree_object(type, Stored{std::move(value)});
  });
}

/// A getter reading the field `Member` of the record `T`.
template <class T, auto Member>
PyObject* get_field(PyObject* self, void*) {
  return guarded([&] { return with_value<T>(self, [](const T& value) { return field_to_py(value.*Member); }); });
}

/// tp_repr writing the record with `Write`.
template <class T, void (*Write)(std::string&, const T&)>
PyObject* repr_slot(PyObject* self) {
  return guarded([&] {
    return with_value<T>(self, [](const T& value) -> PyResult<PyRef> {
      std::string out;
      Write(out, value);
      return to_py(std::string_view(out));
    });
  });
}

/// The repr of a record whose Python form lists all of its fields:
/// `Name(field=value, ...)`, the values in the nested form.
template <class T>
void write_call_form(std::string& out, const T& value) {
  tp::write_record(out, TreeClass<T>::name, tp::RecordLayout::Call, tp::debug_fields(value));
}

/// tp_richcompare of a class compared by value: `==` for two objects of the
/// class is `equal(a, b)`; `!=` negates the interpreter's full `==`; the
/// orderings are NotImplemented; another operator code stops the call.
PyResult<PyRef> compare_by_value(PyObject* a, PyObject* b, int op, PyResult<bool> (*equal)(PyObject*, PyObject*));

template <class T>
PyObject* compare_slot(PyObject* a, PyObject* b, int op) {
  return guarded([&] {
    return compare_by_value(a, b, op, [](PyObject* x, PyObject* y) {
      return with_value<T>(x, [&](const T& vx) {
        return with_value<T>(y, [&](const T& vy) -> PyResult<bool> { return vx == vy; });
      });
    });
  });
}

/// How to build the class object of a record or choice type.
struct TreeClassSpec {
  const char* name;
  const char* doc;
  newfunc ctor = nullptr;        // nullptr: the class refuses instantiation
  PyGetSetDef* getset = nullptr;  // static, terminated
  reprfunc repr = nullptr;        // nullptr: inherited
  richcmpfunc compare = nullptr;  // set: compared by value and unhashable
  PyTypeObject* base = nullptr;
  bool subclassable = false;
  std::span<const PyType_Slot> extra = {};
};

/// Creates the class object of a class holding `T` in its layout.
template <class T>
PyTypeObject* create_tree_class(const TreeClassSpec& spec) {
  std::vector<PyType_Slot> slots;
  if constexpr (TreeClass<T>::frozen) {
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_frozen_object<T>)});
  } else {
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<T>)});
  }
  if (spec.ctor != nullptr) slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.ctor)});
  if (spec.getset != nullptr) slots.push_back({Py_tp_getset, spec.getset});
  if (spec.repr != nullptr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(spec.repr)});
  if (spec.compare != nullptr) {
    slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(spec.compare)});
    slots.push_back({Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)});
  }
  slots.insert(slots.end(), spec.extra.begin(), spec.extra.end());
  using Layout = std::conditional_t<TreeClass<T>::frozen, FrozenObject<T>, Object<T>>;
  return create_class(ClassSpec{spec.name, spec.doc, static_cast<Py_ssize_t>(sizeof(Layout)), spec.subclassable,
                                spec.ctor != nullptr, slots, spec.base});
}

/// The tuple of `names`, for a class's `__match_args__`.
PyRef match_args(std::initializer_list<const char*> names);

}  // namespace tolvo::py
