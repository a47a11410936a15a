// The structure of the template syntax tree: TemplateElement and Node with
// their variant classes, Template and StaticNamedSlot.
//
// An element or node object holds its whole choice value; the variant class
// of the object always matches the variant stored.
#include "tolvo_core_py/tree_class.h"

namespace tolvo::py {
namespace {

using tp::write_debug;

// Builds the Python classes of two choice types, TemplateElement and Node, and of the records
// Template and StaticNamedSlot. For a choice type, the base class and its variant classes are made
// together in one function-local static, and the variants are also set as attributes on the base,
// as in Node.WithBody. The getters of a variant class go through payload, which takes the matching
// alternative out of the stored value. At the end, wrap_template and extract_template carry whole
// templates between C++ and Python.
constexpr const char* kPayloadParams[] = {"_0"};
constexpr Signature kElementNodeNew{"__new__", "TemplateElement_Node", kPayloadParams, 0, 1, {}};
constexpr Signature kElementExprNew{"__new__", "TemplateElement_Expr", kPayloadParams, 0, 1, {}};
constexpr Signature kElementTextNew{"__new__", "TemplateElement_Text", kPayloadParams, 0, 1, {}};
// This order is repeated in the member pointers of the constructor, in the doc line and in
// `__match_args__`; a new field has to go into the same place in each of them.
constexpr const char* kSelfClosingParams[] = {"start_tag", "used_variables", "introduced_variables", "comments",
                                              "contains_fills"};
constexpr Signature kSelfClosingNew{"__new__", "Node_SelfClosing", kSelfClosingParams, 0, 5, {}};
// Positional calls depend on this order: end_tag and body come second and third, so used_variables
// is the fourth argument here but the second one for Node_SelfClosing.
constexpr const char* kWithBodyParams[] = {"start_tag", "end_tag", "body", "used_variables", "introduced_variables",
                                           "comments", "contains_fills"};
constexpr Signature kWithBodyNew{"__new__", "Node_WithBody", kWithBodyParams, 0, 7, {}};
constexpr const char* kTemplateParams[] = {"elements", "comments", "used_variables", "slots"};
constexpr Signature kTemplateNew{"__new__", "Template", kTemplateParams, 0, 4, {}};
constexpr const char* kSlotParams[] = {"token", "required"};
constexpr Signature kSlotNew{"__new__", "StaticNamedSlot", kSlotParams, 0, 2, {}};

// Reached when an object's class and its stored alternative disagree, which Python arguments alone
// should not bring about. It doesn't return, and payload relies on that to dereference its pointer
// right after the check.
[[noreturn]] void wrong_variant() {
  vesk::stop("internal error: entered unreachable code: Wrong complex enum variant found in variant wrapper PyClass");
}

// The payload `P` of a choice value `V` whose object's class shows that variant.
template <class P, class V>
const P& payload(const V& value) {
  // The `if constexpr` keeps the other branch from being instantiated, so only a choice value
  // asked for a Node needs a node() method, and the others are read as a std::variant. The result
  // is a reference into `value` and is valid only as long as that value lives.
  const P* p;
  if constexpr (std::is_same_v<P, tp::Node>) {
    p = value.node();
  } else {
    p = std::get_if<P>(&value.value);
  }
  if (p == nullptr) wrong_variant();
  return *p;
}

// ---- TemplateElement ----

void write_element_repr(std::string& out, const tp::TemplateElement& element) {
  out += "TemplateElement::";
  write_debug(out, element);
}

// tp_new of a one-value variant holding `P`.
template <class P, const Signature& Sig>
PyObject* element_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // A failure in reading the arguments or in converting `_0` leaves the lambda early, so no object
  // is made from a half-read payload.
  return guarded([&]() -> PyResult<PyRef> {
    auto slots = TOLVO_TRY(read_ctor_args<1>(Sig, args, kwargs));
    P value{};
    TOLVO_TRY_VOID(read_field("_0", slots[0], value));
    // The class and the stored alternative are brought together here: `type` is the class being
    // called and `P` the payload type its constructor was instantiated with. Pairing a class with
    // another `P` would send its getters into wrong_variant.
    return make_tree_object(type, tp::TemplateElement{std::move(value)});
  });
}

template <class P>
PyResult<PyRef> element_payload(PyObject* self) {
  // payload gives a reference into the tree and not a copy, so the owner is passed along with it
  // to field_to_py.
  const SharedObject<tp::TemplateElement>* element = as_shared_object<tp::TemplateElement>(self);
  return field_to_py(element->owner, payload<P>(*element->value));
}

template <class P>
PyObject* get_payload(PyObject* self, void*) {
  // The getter has no use for its closure argument, because the payload type is fixed by the
  // template parameter and each `P` has its own getter table.
  return guarded([&] { return element_payload<P>(self); });
}

// The one-item tuple protocol: x[0] is x._0. The index is read as the
// unsigned parameter `idx`.
template <class P>
PyObject* element_subscript(PyObject* self, PyObject* key) {
  return guarded([&]() -> PyResult<PyRef> {
    // The key is converted before the range check, so a key that isn't an integer fails as a bad
    // `idx` argument and not as an IndexError. The index is unsigned, so x[-1] does not mean the
    // last item as it would for a Python tuple.
    uint64_t index = TOLVO_TRY(for_argument("idx", extract_u64(key)));
    // The exception type matters: Python's iteration over sq_item ends on IndexError. A loop over
    // an element asks for item 0, gets the payload, asks for item 1, gets this error and stops
    // after one round.
    if (index != 0) return fail(PyExc_IndexError, "tuple index out of range");
    return element_payload<P>(self);
  });
}

// Sequence access (iteration, unpacking) forwards to the item access above.
template <class P>
PyObject* element_item(PyObject* self, Py_ssize_t i) {
  // PyLong_FromSsize_t returns a new reference, which PyRef releases on return. If it fails, the
  // Python error is already set, so returning null is enough.
  PyRef key = PyRef::steal(PyLong_FromSsize_t(i));
  if (!key) return nullptr;
  return element_subscript<P>(self, key.get());
}

// Serves as both the sequence and the mapping length. CPython's PySequence_GetItem adds the length
// to a negative index before it calls sq_item, so -1 arrives there as 0.
Py_ssize_t one_item(PyObject*) { return 1; }

// One table for each payload type. As a variable template it has static storage, which lets it be
// both the getset data and a template argument of own_field_getattro.
template <class P>
PyGetSetDef payload_getset[] = {
    {"_0", &get_payload<P>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Makes one variant class below `base`. It sets no repr, since the writer on the base prints the
// whole choice value and so suits each variant.
template <class P, const Signature& Sig>
PyTypeObject* create_element_variant(const char* name, const char* doc, PyTypeObject* base) {
  // Both protocols are filled: x[0] goes to the mapping slot first, while iteration and unpacking
  // use the sequence slot. The array is a local, so it may only be used until this function
  // returns.
  const PyType_Slot sequence_slots[] = {
      {Py_sq_length, reinterpret_cast<void*>(&one_item)},
      {Py_sq_item, reinterpret_cast<void*>(&element_item<P>)},
      {Py_mp_length, reinterpret_cast<void*>(&one_item)},
      {Py_mp_subscript, reinterpret_cast<void*>(&element_subscript<P>)},
  };
  PyTypeObject* type = create_tree_class<tp::TemplateElement>({
      .name = name,
      .doc = doc,
      .ctor = &element_new<P, Sig>,
      .getset = payload_getset<P>,
      .getattro = &own_field_getattro<payload_getset<P>>,
      .base = base,
      .extra = sequence_slots,
  });
  // Lets a positional class pattern work: `case TemplateElement_Text(t)` binds t to `_0`. The
  // temporary that holds the tuple lives until the end of this statement.
  set_class_attribute(type, "__match_args__", match_args({"_0"}).get());
  return type;
}

// The base class and its three variants, made together.
struct ElementClasses {
  PyTypeObject* base;
  PyTypeObject* variants[3];  // by variant index: Node, Expr, Text
};

// The lambda runs once, on the first call for either the base or a variant. The struct is handed
// out only after it has finished, so callers get a base that already carries its variant
// attributes.
const ElementClasses& element_classes() {
  static const ElementClasses classes = [] {
    ElementClasses c{};
    // The base has to exist before the variants, which name it as their parent, and has to be
    // subclassable for them to derive from it. Unlike them it is given no constructor.
    c.base = create_tree_class<tp::TemplateElement>({
        .name = "TemplateElement",
        .doc = "Represents a single element in a template",
        .repr = &repr_slot<tp::TemplateElement, write_element_repr>,
        .subclassable = true,
    });
    c.variants[0] = create_element_variant<tp::Node, kElementNodeNew>(
        "TemplateElement_Node", "TemplateElement_Node(_0)\n--\n\n", c.base);
    c.variants[1] = create_element_variant<tp::Expr, kElementExprNew>(
        "TemplateElement_Expr", "TemplateElement_Expr(_0)\n--\n\n", c.base);
    c.variants[2] = create_element_variant<tp::Text, kElementTextNew>(
        "TemplateElement_Text", "TemplateElement_Text(_0)\n--\n\n", c.base);
    const char* attrs[] = {"Node", "Expr", "Text"};
    // The names must keep the order of `variants`: attrs[1] is "Expr", so TemplateElement.Expr and
    // TemplateElement_Expr are the same type object.
    for (int i = 0; i < 3; ++i) set_class_attribute(c.base, attrs[i], reinterpret_cast<PyObject*>(c.variants[i]));
    return c;
  }();
  return classes;
}

// ---- Node ----

// The node's own repr leaves `contains_fills` out.
void write_node_repr(std::string& out, const tp::Node& node) {
  using tp::DebugField;
  if (const auto* n = std::get_if<tp::NodeWithBody>(&node.value)) {
    tp::write_record(out, "Node::WithBody", tp::RecordLayout::Call,
                     std::tuple(DebugField{"start_tag", n->start_tag}, DebugField{"end_tag", n->end_tag},
                                DebugField{"body", n->body}, DebugField{"used_variables", n->used_variables},
                                DebugField{"introduced_variables", n->introduced_variables},
                                DebugField{"comments", n->comments}));
    return;
  }
  // Anything that isn't a NodeWithBody is taken to be a NodeSelfClosing. If the choice gained a
  // third alternative, std::get would throw std::bad_variant_access here, so the new one needs its
  // own branch above.
  const auto& n = std::get<tp::NodeSelfClosing>(node.value);
  tp::write_record(out, "Node::SelfClosing", tp::RecordLayout::Call,
                   std::tuple(DebugField{"start_tag", n.start_tag}, DebugField{"used_variables", n.used_variables},
                              DebugField{"introduced_variables", n.introduced_variables},
                              DebugField{"comments", n.comments}));
}

// Works for either variant because start_tag() is asked of the node and not of an alternative.
// What Python gets is the content of the name token, without its position.
PyObject* get_node_name(PyObject* self, void*) {
  return guarded([&] {
    return to_py(std::string_view(as_shared_object<tp::Node>(self)->value->start_tag().name.content));
  });
}

// A getter of the field `Member` of the variant `V` of a node.
template <class V, auto Member>
PyObject* get_node_field(PyObject* self, void*) {
  // Both variant classes store a tp::Node, so `V` has to be the alternative that belongs to the
  // class whose table lists this getter; payload checks that on each access.
  return guarded([&] {
    const SharedObject<tp::Node>* node = as_shared_object<tp::Node>(self);
    return field_to_py(node->owner, payload<V>(*node->value).*Member);
  });
}

// Only the base table has `name`. The variant tables leave it out, and their objects get it
// through inheritance.
PyGetSetDef node_getset[] = {
    {"name", &get_node_name, nullptr, "Get the name of the node", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

using SC = tp::NodeSelfClosing;
using WB = tp::NodeWithBody;

PyGetSetDef self_closing_getset[] = {
    {"start_tag", &get_node_field<SC, &SC::start_tag>, nullptr, nullptr, nullptr},
    {"used_variables", &get_node_field<SC, &SC::used_variables>, nullptr, nullptr, nullptr},
    {"introduced_variables", &get_node_field<SC, &SC::introduced_variables>, nullptr, nullptr, nullptr},
    {"comments", &get_node_field<SC, &SC::comments>, nullptr, nullptr, nullptr},
    {"contains_fills", &get_node_field<SC, &SC::contains_fills>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef with_body_getset[] = {
    {"start_tag", &get_node_field<WB, &WB::start_tag>, nullptr, nullptr, nullptr},
    {"end_tag", &get_node_field<WB, &WB::end_tag>, nullptr, nullptr, nullptr},
    {"body", &get_node_field<WB, &WB::body>, nullptr, nullptr, nullptr},
    {"used_variables", &get_node_field<WB, &WB::used_variables>, nullptr, nullptr, nullptr},
    {"introduced_variables", &get_node_field<WB, &WB::introduced_variables>, nullptr, nullptr, nullptr},
    {"comments", &get_node_field<WB, &WB::comments>, nullptr, nullptr, nullptr},
    {"contains_fills", &get_node_field<WB, &WB::contains_fills>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The base and its variants are kept as one unit, so asking for any of them creates them all.
struct NodeClasses {
  PyTypeObject* base;
  PyTypeObject* variants[2];  // by variant index: SelfClosing, WithBody
};

const NodeClasses& node_classes() {
  // The order inside matters: the base first, then the variants that derive from it, and last the
  // attributes that point from the base back to the variants.
  static const NodeClasses classes = [] {
    NodeClasses c{};
    c.base = create_tree_class<tp::Node>({
        .name = "Node",
        .doc = "Represents a node in the template tree (AST version)\n\n"
               "A node can be:\n"
               "- An HTML element: `<div>...</div>`, `<img/>`\n"
               "- A component: `<c-MyComp>...</c-MyComp>`, `<c-img/>`",
        .getset = node_getset,
        .repr = &repr_slot<tp::Node, write_node_repr>,
        .getattro = &own_field_getattro<node_getset>,
        .subclassable = true,
    });
    // The first template argument of record_new is the stored type and the second the record its
    // member pointers belong to, so the object holds a tp::Node whose alternative is SC, as
    // get_node_field expects.
    c.variants[0] = create_tree_class<tp::Node>({
        .name = "Node_SelfClosing",
        .doc = "Node_SelfClosing(start_tag, used_variables, introduced_variables, comments, contains_fills)\n--\n\n",
        .ctor = &record_new<tp::Node, SC, kSelfClosingNew, &SC::start_tag, &SC::used_variables,
                            &SC::introduced_variables, &SC::comments, &SC::contains_fills>,
        .getset = self_closing_getset,
        .getattro = &own_field_getattro<self_closing_getset>,
        .base = c.base,
    });
    // The order sets what positional patterns bind: `case Node.SelfClosing(tag, used)` takes
    // start_tag and used_variables. The named PyRef keeps the tuple alive past the call that sets
    // the attribute.
    PyRef self_closing_args =
        match_args({"start_tag", "used_variables", "introduced_variables", "comments", "contains_fills"});
    set_class_attribute(c.variants[0], "__match_args__", self_closing_args.get());
    c.variants[1] = create_tree_class<tp::Node>({
        .name = "Node_WithBody",
        .doc = "Node_WithBody(start_tag, end_tag, body, used_variables, introduced_variables, comments, "
               "contains_fills)\n--\n\n",
        .ctor = &record_new<tp::Node, WB, kWithBodyNew, &WB::start_tag, &WB::end_tag, &WB::body,
                            &WB::used_variables, &WB::introduced_variables, &WB::comments, &WB::contains_fills>,
        .getset = with_body_getset,
        .getattro = &own_field_getattro<with_body_getset>,
        .base = c.base,
    });
    PyRef with_body_args = match_args(
        {"start_tag", "end_tag", "body", "used_variables", "introduced_variables", "comments", "contains_fills"});
    set_class_attribute(c.variants[1], "__match_args__", with_body_args.get());
    set_class_attribute(c.base, "SelfClosing", reinterpret_cast<PyObject*>(c.variants[0]));
    set_class_attribute(c.base, "WithBody", reinterpret_cast<PyObject*>(c.variants[1]));
    return c;
  }();
  return classes;
}

// ---- Template and StaticNamedSlot ----

// The template's own repr leaves its comments out.
void write_template_repr(std::string& out, const tp::Template& t) {
  using tp::DebugField;
  tp::write_record(out, "Template", tp::RecordLayout::Call,
                   std::tuple(DebugField{"elements", t.elements}, DebugField{"used_variables", t.used_variables},
                              DebugField{"slots", t.slots}));
}

// `None` for `comments` or `slots` stands for an empty list.
template <class F>
PyResult<void> read_list_or_none(const char* name, PyObject* obj, F& field) {
  // Returns without touching `field`, so the result is an empty list only because template_new
  // passes members of a freshly made template.
  if (obj == Py_None) return {};
  return read_field(name, obj, field);
}

PyObject* template_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyResult<PyRef> {
    // Two of the parameters accept None, which is why this constructor reads its fields one by
    // one. The slot numbers follow kTemplateParams, and with several bad arguments the first in
    // that order is the one reported.
    auto slots = TOLVO_TRY(read_ctor_args<4>(kTemplateNew, args, kwargs));
    tp::Template value;
    TOLVO_TRY_VOID(read_field("elements", slots[0], value.elements));
    TOLVO_TRY_VOID(read_list_or_none("comments", slots[1], value.comments));
    TOLVO_TRY_VOID(read_field("used_variables", slots[2], value.used_variables));
    TOLVO_TRY_VOID(read_list_or_none("slots", slots[3], value.slots));
    return make_object(type, std::move(value));
  });
}

PyGetSetDef template_getset[] = {
    {"elements", get_field<tp::Template, &tp::Template::elements>, nullptr, "The elements in the template", nullptr},
    {"comments", get_field<tp::Template, &tp::Template::comments>, nullptr,
     "All comments found in the template at any nesting level.", nullptr},
    {"used_variables", get_field<tp::Template, &tp::Template::used_variables>, nullptr,
     "Context variables that this Template needs (used variables from all tags and expressions)", nullptr},
    {"slots", get_field<tp::Template, &tp::Template::slots>, nullptr,
     "All slots defined by `<c-slot>` tags (with static names) found in the template (at any nesting level)",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef slot_getset[] = {
    {"token", get_field<tp::StaticNamedSlot, &tp::StaticNamedSlot::token>, nullptr,
     "Token containing the slot name (from the `name` attribute's inner value)", nullptr},
    {"required", get_field<tp::StaticNamedSlot, &tp::StaticNamedSlot::required>, nullptr,
     "Whether this slot is required\n"
     "- `None`: unknown (no explicit `required` attribute, but has `c-bind` or `c-required`)\n"
     "- `Some(true)`: required (has `required` attribute)\n"
     "- `Some(false)`: not required (no `required` attribute, nor `c-bind`, nor `c-required`)",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject* template_element_class() { return element_classes().base; }

// The index must be 0, 1 or 2, in the order Node, Expr, Text; it goes straight into the array.
PyTypeObject* template_element_variant_class(size_t index) { return element_classes().variants[index]; }

PyTypeObject* node_class() { return node_classes().base; }

// The index must be 0 for SelfClosing or 1 for WithBody.
PyTypeObject* node_variant_class(size_t index) { return node_classes().variants[index]; }

PyTypeObject* template_class() {
  // The constructor is the handwritten template_new, so a new member has to be added there and in
  // kTemplateParams, not in a list of member pointers.
  static PyTypeObject* cell = create_tree_class<tp::Template>({
      .name = "Template",
      .doc = "Template(elements, comments, used_variables, slots)\n--\n\nRepresents a complete parsed template",
      .ctor = &template_new,
      .getset = template_getset,
      .repr = &repr_slot<tp::Template, write_template_repr>,
      .compare = &compare_slot<tp::Template>,
      .getattro = &own_field_getattro<template_getset>,
  });
  return cell;
}

PyTypeObject* static_named_slot_class() {
  static PyTypeObject* cell = create_tree_class<tp::StaticNamedSlot>({
      .name = "StaticNamedSlot",
      .doc = "StaticNamedSlot(token, required)\n--\n\n"
             "Represents a slot WITH KNOWN NAME, defined by a `<c-slot>` tag",
      .ctor = &record_new<tp::StaticNamedSlot, tp::StaticNamedSlot, kSlotNew, &tp::StaticNamedSlot::token,
                          &tp::StaticNamedSlot::required>,
      .getset = slot_getset,
      .repr = &repr_slot<tp::StaticNamedSlot, write_call_form<tp::StaticNamedSlot>>,
      .compare = &compare_slot<tp::StaticNamedSlot>,
      .getattro = &own_field_getattro<slot_getset>,
  });
  return cell;
}

// Takes the template by value and moves it into the new object, so a caller that passes an rvalue
// avoids copying the tree. The class is created here if nothing asked for it before.
PyResult<PyRef> wrap_template(tp::Template value) { return make_object(template_class(), std::move(value)); }

PyResult<tp::Template> extract_template(PyObject* obj) {
  // extract_field fills this local; if it fails, the error is passed on and the partly filled
  // template is dropped.
  tp::Template value;
  TOLVO_TRY_VOID(extract_field(obj, value));
  return value;
}

}  // namespace tolvo::py
