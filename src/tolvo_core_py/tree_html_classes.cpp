// The HTML classes of the template syntax tree: HtmlAttrKind, HtmlAttr,
// HtmlStartTag, HtmlEndTag, and the <c-fill> data bindings FillDataPattern
// and FillDataField.
#include "tolvo_core_py/tree_class.h"

namespace tolvo::py {
namespace {

using tp::write_debug;

constexpr const char* kFillDataFieldParams[] = {"source", "target"};
// The names are matched by position with the member pointers given to `record_new` further down,
// so both lists must keep the same order. The count 2 equals the number of names, which leaves no
// argument optional.
constexpr Signature kFillDataFieldNew{"__new__", "FillDataField", kFillDataFieldParams, 0, 2, {}};
constexpr const char* kFillDataPatternParams[] = {"token", "whole", "fields", "rest"};
// All four arguments are required, so a caller has to pass `whole` and `rest` even for a binding
// that has no use for one of them.
constexpr Signature kFillDataPatternNew{"__new__", "FillDataPattern", kFillDataPatternParams, 0, 4, {}};
constexpr const char* kHtmlAttrParams[] = {"token",       "key",  "value",    "inner_value",       "quote_char",
                                           "kind",        "comments", "used_variables", "fill_data_pattern"};
// Nine names but a count of 8: the last one, `fill_data_pattern`, may be left out, which matches
// the `=None` in the class doc. An optional parameter therefore has to stand at the end of the
// list, and a new required one means raising the count.
constexpr Signature kHtmlAttrNew{"__new__", "HtmlAttr", kHtmlAttrParams, 0, 8, {}};
constexpr const char* kHtmlStartTagParams[] = {"token", "name", "attrs", "is_self_closing", "comments"};
constexpr Signature kHtmlStartTagNew{"__new__", "HtmlStartTag", kHtmlStartTagParams, 0, 5, {}};
constexpr const char* kHtmlEndTagParams[] = {"token", "name", "comments"};
constexpr Signature kHtmlEndTagNew{"__new__", "HtmlEndTag", kHtmlEndTagParams, 0, 3, {}};

// ---- HtmlAttrKind ----

void write_kind_repr(std::string& out, const tp::HtmlAttrKind& kind) {
  // Gives the kind a qualified form of its own, where the record classes in this file use
  // `write_call_form` for their repr.
  out += "HtmlAttrKind::";
  write_debug(out, kind);
}

// Backs `int(kind)` with the number of the C++ enumerator. Reordering the enumerators or inserting
// one would therefore change what Python code sees. The cast is needed because a scoped or plain
// enum should reach `to_py` as an unsigned integer.
PyObject* kind_int(PyObject* self) {
  return guarded([&] {
    return with_value<tp::HtmlAttrKind>(
        self, [](const tp::HtmlAttrKind& kind) { return to_py(static_cast<uint64_t>(kind)); });
  });
}

// ---- FillDataField and FillDataPattern ----

PyGetSetDef fill_data_field_getset[] = {
    {"source", get_field<tp::FillDataField, &tp::FillDataField::source>, nullptr, "Slot-data key read by this field.",
     nullptr},
    {"target", get_field<tp::FillDataField, &tp::FillDataField::target>, nullptr,
     "Template variable introduced for the field value.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The setter column is null, so Python can read these attributes but not assign them through the
// descriptor. The all-null entry marks the end of the table for CPython, and a new field must go
// before it. CPython keeps pointers into the table, so it has to live as long as the class, which
// its namespace scope ensures.
PyGetSetDef fill_data_pattern_getset[] = {
    {"token", get_field<tp::FillDataPattern, &tp::FillDataPattern::token>, nullptr,
     "Token containing the complete binding expression.", nullptr},
    {"whole", get_field<tp::FillDataPattern, &tp::FillDataPattern::whole>, nullptr,
     "Variable receiving the whole slot-data record, for `data=\"data\"`.", nullptr},
    {"fields", get_field<tp::FillDataPattern, &tp::FillDataPattern::fields>, nullptr,
     "Selected fields, empty for a whole-record binding.", nullptr},
    {"rest", get_field<tp::FillDataPattern, &tp::FillDataPattern::rest>, nullptr,
     "Variable receiving unselected fields after `**`, when present.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- HtmlAttr, HtmlStartTag, HtmlEndTag ----

PyGetSetDef html_attr_getset[] = {
    {"token", get_field<tp::HtmlAttr, &tp::HtmlAttr::token>, nullptr, "Token containing the entire attribute span",
     nullptr},
    {"key", get_field<tp::HtmlAttr, &tp::HtmlAttr::key>, nullptr, "The attribute key/name", nullptr},
    {"value", get_field<tp::HtmlAttr, &tp::HtmlAttr::value>, nullptr,
     "The attribute value with quotes (None for boolean attributes)", nullptr},
    {"inner_value", get_field<tp::HtmlAttr, &tp::HtmlAttr::inner_value>, nullptr,
     "The attribute value without quotes (None for boolean attributes)", nullptr},
    {"quote_char", get_field<tp::HtmlAttr, &tp::HtmlAttr::quote_char>, nullptr,
     "Whether the value is quoted, e.g. `key=\"value\"` or `key='value'`", nullptr},
    {"kind", get_field<tp::HtmlAttr, &tp::HtmlAttr::kind>, nullptr,
     "The kind of attribute, determining how it should be processed", nullptr},
    {"comments", get_field<tp::HtmlAttr, &tp::HtmlAttr::comments>, nullptr, "All comments found in the attribute",
     nullptr},
    {"used_variables", get_field<tp::HtmlAttr, &tp::HtmlAttr::used_variables>, nullptr,
     "All variables used in the attribute", nullptr},
    {"fill_data_pattern", get_field<tp::HtmlAttr, &tp::HtmlAttr::fill_data_pattern>, nullptr,
     "Parsed binding for a direct `<c-fill data=\"...\">` attribute.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Shared by the start and end tag tables. It stands at namespace scope because the tables hold a
// pointer to it, not a copy.
constexpr const char kTagTokenDoc[] = "Token containing the entire tag span including `<`, `>`, and `/` delimiters";

PyGetSetDef html_start_tag_getset[] = {
    {"token", get_field<tp::HtmlStartTag, &tp::HtmlStartTag::token>, nullptr, kTagTokenDoc, nullptr},
    {"name", get_field<tp::HtmlStartTag, &tp::HtmlStartTag::name>, nullptr, "The name of the tag", nullptr},
    {"attrs", get_field<tp::HtmlStartTag, &tp::HtmlStartTag::attrs>, nullptr, "The attributes of the tag", nullptr},
    {"is_self_closing", get_field<tp::HtmlStartTag, &tp::HtmlStartTag::is_self_closing>, nullptr,
     "Whether the tag is self-closing", nullptr},
    {"comments", get_field<tp::HtmlStartTag, &tp::HtmlStartTag::comments>, nullptr, "All comments found in the tag",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The table feeds both `.getset` and, as a template argument, `own_field_getattro` in
// `html_end_tag_class`. An entry added here thus reaches both, but the parameter names and the
// constructor's member pointers have to be extended separately.
PyGetSetDef html_end_tag_getset[] = {
    {"token", get_field<tp::HtmlEndTag, &tp::HtmlEndTag::token>, nullptr, kTagTokenDoc, nullptr},
    {"name", get_field<tp::HtmlEndTag, &tp::HtmlEndTag::name>, nullptr, "The name of the tag", nullptr},
    {"comments", get_field<tp::HtmlEndTag, &tp::HtmlEndTag::comments>, nullptr, "All comments found in the tag",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The four members are made with the class and kept as its attributes.
PyTypeObject* html_attr_kind_class() {
  // The lambda runs once, on the first call, and later calls return the stored pointer. Code
  // inside it must not call `html_attr_kind_class()`: entering the initialiser of a static local
  // again while it runs is undefined behaviour. That is why the loop works with the local `type`.
  static PyTypeObject* cell = [] {
    // `int()` support is specific to this class, so its slot goes in through `.extra` beside the
    // named settings. No constructor or field table is given here, unlike for the record classes.
    const PyType_Slot int_slot[] = {{Py_nb_int, reinterpret_cast<void*>(&kind_int)}};
    PyTypeObject* type = create_tree_class<tp::HtmlAttrKind>({
        .name = "HtmlAttrKind",
        .doc = "The kind of HTML attribute, determining how it should be processed",
        .repr = &repr_slot<tp::HtmlAttrKind, write_kind_repr>,
        .compare = &compare_slot<tp::HtmlAttrKind>,
        .extra = int_slot,
    });
    // The list is written out by hand. An enumerator added to `tp::HtmlAttrKind` gets no class
    // attribute until it is named here too, and the compiler will not point that out.
    for (tp::HtmlAttrKind kind : {tp::HtmlAttrKind::Static, tp::HtmlAttrKind::Expression, tp::HtmlAttrKind::Template,
                                  tp::HtmlAttrKind::Meta}) {
      auto member = make_tree_object(type, tp::HtmlAttrKind(kind));
      if (!member) {
        // `PyErr_Print` reports only the error that is set in the interpreter, so the one carried
        // by the result has to be put back first.
        std::move(member.error()).restore();
        PyErr_Print();
        vesk::stop("failed to create type object for `HtmlAttrKind`");
      }
      // Members can be attached only after the class exists, since they are instances of it. The
      // attribute name comes from the debug text of the enumerator. `member` gives up its
      // reference at the end of the turn, so the class must hold its own to keep the object alive.
      set_class_attribute(type, tp::debug_string(kind).c_str(), member->get());
    }
    return type;
  }();
  return cell;
}

// Created on the first call and then reused, so every caller gets the same type object. The first
// line of the doc, up to the `--` and blank line, is in the form CPython splits off as
// `__text_signature__`; the rest becomes `__doc__`. The text must begin with the class name for
// that to work.
PyTypeObject* fill_data_field_class() {
  static PyTypeObject* cell = create_tree_class<tp::FillDataField>({
      .name = "FillDataField",
      .doc = "FillDataField(source, target)\n--\n\n"
             "One source-to-target field in a `<c-fill data=\"{ ... }\">` binding.",
      .ctor = &record_new<tp::FillDataField, tp::FillDataField, kFillDataFieldNew, &tp::FillDataField::source,
                          &tp::FillDataField::target>,
      .getset = fill_data_field_getset,
      .repr = &repr_slot<tp::FillDataField, write_call_form<tp::FillDataField>>,
      .compare = &compare_slot<tp::FillDataField>,
      .getattro = &own_field_getattro<fill_data_field_getset>,
  });
  return cell;
}

// The fields are spelled out in four places that have to agree: the doc signature, the parameter
// names, the member pointers and the getset table. Only the names and the pointers are tied by
// position.
PyTypeObject* fill_data_pattern_class() {
  static PyTypeObject* cell = create_tree_class<tp::FillDataPattern>({
      .name = "FillDataPattern",
      .doc = "FillDataPattern(token, whole, fields, rest)\n--\n\n"
             "Parsed binding form for a `<c-fill>` `data` attribute.",
      .ctor = &record_new<tp::FillDataPattern, tp::FillDataPattern, kFillDataPatternNew, &tp::FillDataPattern::token,
                          &tp::FillDataPattern::whole, &tp::FillDataPattern::fields, &tp::FillDataPattern::rest>,
      .getset = fill_data_pattern_getset,
      .repr = &repr_slot<tp::FillDataPattern, write_call_form<tp::FillDataPattern>>,
      .compare = &compare_slot<tp::FillDataPattern>,
      .getattro = &own_field_getattro<fill_data_pattern_getset>,
  });
  return cell;
}

// The nine member pointers follow the nine names of `kHtmlAttrParams`: the third argument,
// `value`, fills `HtmlAttr::value` and the fourth fills `inner_value`. Swapping two pointers of
// the same type would still compile and silently store arguments in the wrong fields.
PyTypeObject* html_attr_class() {
  static PyTypeObject* cell = create_tree_class<tp::HtmlAttr>({
      .name = "HtmlAttr",
      .doc = "HtmlAttr(token, key, value, inner_value, quote_char, kind, comments, used_variables, "
             "fill_data_pattern=None)\n--\n\n"
             "Represents an HTML attribute\n\n"
             "Attributes can be:\n"
             "- Key-value pairs: `key=\"value\"`, `key='value'`, `key=value`\n"
             "- Boolean attributes: `disabled` (no value)",
      .ctor = &record_new<tp::HtmlAttr, tp::HtmlAttr, kHtmlAttrNew, &tp::HtmlAttr::token, &tp::HtmlAttr::key,
                          &tp::HtmlAttr::value, &tp::HtmlAttr::inner_value, &tp::HtmlAttr::quote_char,
                          &tp::HtmlAttr::kind, &tp::HtmlAttr::comments, &tp::HtmlAttr::used_variables,
                          &tp::HtmlAttr::fill_data_pattern>,
      .getset = html_attr_getset,
      .repr = &repr_slot<tp::HtmlAttr, write_call_form<tp::HtmlAttr>>,
      .compare = &compare_slot<tp::HtmlAttr>,
      .getattro = &own_field_getattro<html_attr_getset>,
  });
  return cell;
}

// The same class serves ordinary and self-closing tags; `is_self_closing` tells them apart and,
// like the other four arguments, must be given by the caller.
PyTypeObject* html_start_tag_class() {
  static PyTypeObject* cell = create_tree_class<tp::HtmlStartTag>({
      .name = "HtmlStartTag",
      .doc = "HtmlStartTag(token, name, attrs, is_self_closing, comments)\n--\n\n"
             "Represents an HTML tag (start tag, or self-closing tag)",
      .ctor = &record_new<tp::HtmlStartTag, tp::HtmlStartTag, kHtmlStartTagNew, &tp::HtmlStartTag::token,
                          &tp::HtmlStartTag::name, &tp::HtmlStartTag::attrs, &tp::HtmlStartTag::is_self_closing,
                          &tp::HtmlStartTag::comments>,
      .getset = html_start_tag_getset,
      .repr = &repr_slot<tp::HtmlStartTag, write_call_form<tp::HtmlStartTag>>,
      .compare = &compare_slot<tp::HtmlStartTag>,
      .getattro = &own_field_getattro<html_start_tag_getset>,
  });
  return cell;
}

// Differs from the start tag in having neither `attrs` nor `is_self_closing`, so code that handles
// both kinds of tag can rely only on `token`, `name` and `comments`.
PyTypeObject* html_end_tag_class() {
  static PyTypeObject* cell = create_tree_class<tp::HtmlEndTag>({
      .name = "HtmlEndTag",
      .doc = "HtmlEndTag(token, name, comments)\n--\n\nRepresents an HTML end tag",
      .ctor = &record_new<tp::HtmlEndTag, tp::HtmlEndTag, kHtmlEndTagNew, &tp::HtmlEndTag::token,
                          &tp::HtmlEndTag::name, &tp::HtmlEndTag::comments>,
      .getset = html_end_tag_getset,
      .repr = &repr_slot<tp::HtmlEndTag, write_call_form<tp::HtmlEndTag>>,
      .compare = &compare_slot<tp::HtmlEndTag>,
      .getattro = &own_field_getattro<html_end_tag_getset>,
  });
  return cell;
}

}  // namespace tolvo::py
