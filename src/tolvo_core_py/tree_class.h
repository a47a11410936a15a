// Shared machinery of the syntax-tree classes: which class shows which
// record, conversions of fields in both directions, and the generic slots
// (constructor, getter, comparison, repr) built from them.
//
// A record object reads a record that lives in a shared block of the native
// tree: a record read from another object points into the same block (it
// holds a reference to the block, so the record outlives the reader), and a
// record built by a constructor lives in a block of its own. The records are
// immutable and their lists share storage, so nothing is copied below the
// level an attribute read returns; every read still builds new Python
// objects. A `Template` object holds its record by value (four list
// handles), `TagRules` and `ParseDiagnostic` objects theirs.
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
#include "vesk_support/stop.h"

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

/// How objects of a class hold their record: by value with a borrow counter
/// (`Object`), by value without one (`FrozenObject`), or in a shared block
/// (`SharedObject`).
enum class Layout { Value, Frozen, Shared };

/// The class that shows a record type: `type()` is the class (for the two
/// choice types the base class, which every variant class derives from),
/// `name` the name used in cast errors, `layout` how its objects hold it.
template <class T>
struct TreeClass;

#define TOLVO_TREE_CLASS(T, getter, class_name, object_layout) \
  template <>                                                  \
  struct TreeClass<T> {                                        \
    static PyTypeObject* type() { return getter(); }           \
    static constexpr const char* name = class_name;            \
    static constexpr Layout layout = Layout::object_layout;    \
  }
TOLVO_TREE_CLASS(tp::Token, token_class, "Token", Shared);
TOLVO_TREE_CLASS(tp::Comment, comment_class, "Comment", Shared);
TOLVO_TREE_CLASS(tp::Text, text_class, "Text", Shared);
TOLVO_TREE_CLASS(tp::Expr, expr_class, "Expr", Shared);
TOLVO_TREE_CLASS(tp::HtmlAttrKind, html_attr_kind_class, "HtmlAttrKind", Shared);
TOLVO_TREE_CLASS(tp::FillDataField, fill_data_field_class, "FillDataField", Shared);
TOLVO_TREE_CLASS(tp::FillDataPattern, fill_data_pattern_class, "FillDataPattern", Shared);
TOLVO_TREE_CLASS(tp::HtmlAttr, html_attr_class, "HtmlAttr", Shared);
TOLVO_TREE_CLASS(tp::HtmlStartTag, html_start_tag_class, "HtmlStartTag", Shared);
TOLVO_TREE_CLASS(tp::HtmlEndTag, html_end_tag_class, "HtmlEndTag", Shared);
TOLVO_TREE_CLASS(tp::StaticNamedSlot, static_named_slot_class, "StaticNamedSlot", Shared);
TOLVO_TREE_CLASS(tp::Template, template_class, "Template", Value);
TOLVO_TREE_CLASS(tp::TemplateElement, template_element_class, "TemplateElement", Shared);
TOLVO_TREE_CLASS(tp::Node, node_class, "Node", Shared);
TOLVO_TREE_CLASS(tp::TagRules, tag_rules_class, "TagRules", Value);
TOLVO_TREE_CLASS(tp::ParseDiagnostic, parse_diagnostic_class, "ParseDiagnostic", Frozen);
#undef TOLVO_TREE_CLASS

template <class T>
concept TreeRecord = requires { TreeClass<T>::type(); };

/// Instance layout of a class whose record lives in a shared block: the
/// object holds one reference to `owner` and reads `*value`, which lies in
/// it. The record never changes.
template <class T>
struct SharedObject {
  PyObject_HEAD
  const T* value;
  const tp::SharedBlock* owner;
};

template <class T>
SharedObject<T>* as_shared_object(PyObject* obj) {
  return reinterpret_cast<SharedObject<T>*>(obj);
}

/// The block that holds the record of `obj`, for what is read from it; null
/// for a class that holds its record by value.
template <class T>
const tp::SharedBlock* record_owner(PyObject* obj) {
  if constexpr (TreeClass<T>::layout == Layout::Shared) {
    return as_shared_object<T>(obj)->owner;
  } else {
    return nullptr;
  }
}

/// Runs `read(const T&)` on the record of `obj` (an object of T's class):
/// under a shared borrow for the value layout, directly otherwise.
template <class T, class F>
std::invoke_result_t<F, const T&> with_value(PyObject* obj, F&& read) {
  if constexpr (TreeClass<T>::layout == Layout::Shared) {
    return read(*as_shared_object<T>(obj)->value);
  } else if constexpr (TreeClass<T>::layout == Layout::Frozen) {
    return read(std::as_const(as_frozen_object<T>(obj)->value));
  } else {
    auto borrow = SharedBorrow<T>::take(obj);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return read(**borrow);
  }
}

/// A new object of `type` (T's class or one of its variant classes, shared
/// layout) reading `*value`, which lies in `owner`; the object takes a
/// reference to `owner`. Without an owner the record is copied into a block
/// of its own.
template <class T>
PyResult<PyRef> share_tree_object(PyTypeObject* type, const T* value, const tp::SharedBlock* owner) {
  if (owner == nullptr) {
    auto* block = new tp::SharedValue<T>(*value);
    value = &block->value;
    owner = block;
  } else {
    owner->retain();
  }
  PyObject* obj = type->tp_alloc(type, 0);
  if (obj == nullptr) {
    owner->release();
    return fail_fetched();
  }
  as_shared_object<T>(obj)->value = value;
  as_shared_object<T>(obj)->owner = owner;
  return PyRef::steal(obj);
}

/// A new object of `type` (T's class or one of its variant classes) owning `value`.
template <class T>
PyResult<PyRef> make_tree_object(PyTypeObject* type, T&& value) {
  using V = std::decay_t<T>;
  if constexpr (TreeClass<V>::layout == Layout::Shared) {
    auto* block = new tp::SharedValue<V>(std::forward<T>(value));
    PyObject* obj = type->tp_alloc(type, 0);
    if (obj == nullptr) {
      block->release();
      return fail_fetched();
    }
    as_shared_object<V>(obj)->value = &block->value;
    as_shared_object<V>(obj)->owner = block;
    return PyRef::steal(obj);
  } else if constexpr (TreeClass<V>::layout == Layout::Frozen) {
    return make_frozen_object(type, std::forward<T>(value));
  } else {
    return make_object(type, std::forward<T>(value));
  }
}

/// tp_dealloc of a class with the shared layout: drops the object's
/// reference to its block (an internal stop while releasing is reported as
/// unraisable), frees the object and drops its reference to its type.
template <class T>
void dealloc_shared_object(PyObject* obj) {
  PyTypeObject* type = Py_TYPE(obj);
  PyObject *et = nullptr, *ev = nullptr, *etb = nullptr;
  PyErr_Fetch(&et, &ev, &etb);
  const tp::SharedBlock* owner = as_shared_object<T>(obj)->owner;
  guarded_unraisable([&] { owner->release(); });
  PyErr_Restore(et, ev, etb);
  type->tp_free(obj);
  Py_DECREF(type);
}

// ---- Native values to Python: every call builds new objects. A record
// that lies in the block `owner` is read in place (null `owner`: copied). ----

using SlotDataFields = std::map<std::string, std::vector<std::string>, std::less<>>;
using Owner = const tp::SharedBlock*;

PyResult<PyRef> field_to_py(Owner, const std::string& text);
PyResult<PyRef> field_to_py(Owner, const tp::TokenText& text);
PyResult<PyRef> field_to_py(Owner, uint64_t value);
PyResult<PyRef> field_to_py(Owner, bool value);
PyResult<PyRef> field_to_py(Owner, char32_t c);
PyResult<PyRef> field_to_py(Owner, const tp::LineCol& line_col);
/// An object of the element's variant class.
PyResult<PyRef> field_to_py(Owner owner, const tp::TemplateElement& element);
/// An object of the node's variant class.
PyResult<PyRef> field_to_py(Owner owner, const tp::Node& node);
/// A new `Template` object holding the template's lists.
PyResult<PyRef> field_to_py(Owner, const tp::Template& t);
/// A dict whose items are inserted in key order.
PyResult<PyRef> field_to_py(Owner, const SlotDataFields& map);
template <TreeRecord T>
PyResult<PyRef> field_to_py(Owner owner, const T& record);
template <class T>
PyResult<PyRef> field_to_py(Owner owner, const std::vector<T>& items);
template <class T>
PyResult<PyRef> field_to_py(Owner owner, const tp::SharedList<T>& items);
template <class T>
PyResult<PyRef> field_to_py(Owner owner, const std::optional<T>& value);
template <class T>
PyResult<PyRef> field_to_py(Owner owner, const tp::Boxed<T>& value);

template <TreeRecord T>
PyResult<PyRef> field_to_py(Owner owner, const T& record) {
  return share_tree_object(TreeClass<T>::type(), &record, owner);
}

template <class T>
PyResult<PyRef> field_to_py(Owner owner, const std::vector<T>& items) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return fail_fetched();
  for (size_t i = 0; i < items.size(); ++i) {
    PyRef item = TOLVO_TRY(field_to_py(owner, items[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

/// Each item is read in the block of the list that holds it.
template <class T>
PyResult<PyRef> field_to_py(Owner, const tp::SharedList<T>& items) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return fail_fetched();
  Py_ssize_t i = 0;
  for (auto it = items.begin(); it != items.end(); ++it) {
    PyRef item = TOLVO_TRY(field_to_py(it.owner(), *it));
    PyList_SET_ITEM(list.get(), i++, item.release());
  }
  return list;
}

template <class T>
PyResult<PyRef> field_to_py(Owner owner, const std::optional<T>& value) {
  if (!value) return none();
  return field_to_py(owner, *value);
}

/// The boxed value belongs to the record that holds the box, so it is read
/// in that record's block.
template <class T>
PyResult<PyRef> field_to_py(Owner owner, const tp::Boxed<T>& value) {
  if (!value) return none();
  return field_to_py(owner, *value);
}

// ---- Python arguments to native values. Each converts one argument and
// stores it into `out`; nothing is checked between fields. Failures are
// unwrapped (read_field puts the parameter's name in front). ----

PyResult<void> extract_field(PyObject* obj, std::string& out);
PyResult<void> extract_field(PyObject* obj, tp::TokenText& out);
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
PyResult<void> extract_field(PyObject* obj, tp::SharedList<T>& out);
template <class T>
PyResult<void> extract_field(PyObject* obj, std::optional<T>& out);
template <class T>
PyResult<void> extract_field(PyObject* obj, tp::Boxed<T>& out);

/// An object of T's class (or a subtype): its record is copied (its lists
/// are shared).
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

/// The same into a list of the tree.
template <class T>
PyResult<void> extract_field(PyObject* obj, tp::SharedList<T>& out) {
  std::vector<T> items;
  TOLVO_TRY_VOID(extract_field(obj, items));
  out = std::move(items);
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

/// The same into a box.
template <class T>
PyResult<void> extract_field(PyObject* obj, tp::Boxed<T>& out) {
  std::optional<T> value;
  TOLVO_TRY_VOID(extract_field(obj, value));
  out = value ? tp::Boxed<T>(std::move(*value)) : tp::Boxed<T>();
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
  return guarded([&] {
    return with_value<T>(self, [&](const T& value) { return field_to_py(record_owner<T>(self), value.*Member); });
  });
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

/// tp_getattro of a class whose fields are the getters of `Table`: a read of
/// one of them on an object of exactly that class, named by the interned
/// name (as attribute syntax and `operator.attrgetter` give it), calls the
/// getter at once instead of looking the name up through the type; any
/// other read (other names, names built at run time, subclasses, whose
/// `tp_getset` is their own) goes the generic way. The classes are
/// immutable, so both ways find the same getter.
template <PyGetSetDef* Table>
PyObject* own_field_getattro(PyObject* self, PyObject* name) {
  static const std::vector<PyObject*> names = [] {
    std::vector<PyObject*> interned;
    for (const PyGetSetDef* def = Table; def->name != nullptr; ++def) {
      PyObject* text = PyUnicode_InternFromString(def->name);
      if (text == nullptr) {
        PyErr_Print();
        vesk::stop("failed to intern a field name");
      }
      interned.push_back(text);  // kept for the life of the process
    }
    return interned;
  }();
  if (Py_TYPE(self)->tp_getset == Table) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return Table[i].get(self, Table[i].closure);
    }
  }
  return PyObject_GenericGetAttr(self, name);
}

/// How to build the class object of a record or choice type.
struct TreeClassSpec {
  const char* name;
  const char* doc;
  newfunc ctor = nullptr;        // nullptr: the class refuses instantiation
  PyGetSetDef* getset = nullptr;  // static, terminated
  reprfunc repr = nullptr;        // nullptr: inherited
  richcmpfunc compare = nullptr;  // set: compared by value and unhashable
  getattrofunc getattro = nullptr;  // nullptr: the generic attribute lookup
  PyTypeObject* base = nullptr;
  bool subclassable = false;
  std::span<const PyType_Slot> extra = {};
};

/// Creates the class object of a class holding `T` in its layout.
template <class T>
PyTypeObject* create_tree_class(const TreeClassSpec& spec) {
  std::vector<PyType_Slot> slots;
  if constexpr (TreeClass<T>::layout == Layout::Shared) {
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_shared_object<T>)});
  } else if constexpr (TreeClass<T>::layout == Layout::Frozen) {
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_frozen_object<T>)});
  } else {
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_object<T>)});
  }
  if (spec.ctor != nullptr) slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.ctor)});
  if (spec.getset != nullptr) slots.push_back({Py_tp_getset, spec.getset});
  if (spec.repr != nullptr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(spec.repr)});
  if (spec.getattro != nullptr) slots.push_back({Py_tp_getattro, reinterpret_cast<void*>(spec.getattro)});
  if (spec.compare != nullptr) {
    slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(spec.compare)});
    slots.push_back({Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)});
  }
  slots.insert(slots.end(), spec.extra.begin(), spec.extra.end());
  constexpr size_t size = TreeClass<T>::layout == Layout::Shared   ? sizeof(SharedObject<T>)
                          : TreeClass<T>::layout == Layout::Frozen ? sizeof(FrozenObject<T>)
                                                                   : sizeof(Object<T>);
  return create_class(ClassSpec{spec.name, spec.doc, static_cast<Py_ssize_t>(size), spec.subclassable,
                                spec.ctor != nullptr, slots, spec.base});
}

/// The tuple of `names`, for a class's `__match_args__`.
PyRef match_args(std::initializer_list<const char*> names);

}  // namespace tolvo::py
