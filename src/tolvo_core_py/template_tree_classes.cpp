// Class objects of the template syntax tree, TagRules and ParseDiagnostic.
//
// The classes are registered with their names, docs and flags; their
// constructors read arguments by signature and report that the tree classes
// are not built yet.
#include "tolvo_core_py/pending_class.h"

namespace tolvo::py {
namespace {

#define TOLVO_PENDING_SIGNATURE(var, cls, required, ...)             \
  constexpr const char* var##Params[] = {__VA_ARGS__};               \
  constexpr Signature var{"__new__", cls, var##Params, 0, required, {}}

TOLVO_PENDING_SIGNATURE(kTokenNew, "Token", 4, "content", "start_index", "end_index", "line_col");
TOLVO_PENDING_SIGNATURE(kCommentNew, "Comment", 2, "token", "value");
TOLVO_PENDING_SIGNATURE(kFillDataFieldNew, "FillDataField", 2, "source", "target");
TOLVO_PENDING_SIGNATURE(kFillDataPatternNew, "FillDataPattern", 4, "token", "whole", "fields", "rest");
TOLVO_PENDING_SIGNATURE(kHtmlAttrNew, "HtmlAttr", 8, "token", "key", "value", "inner_value", "quote_char", "kind",
                        "comments", "used_variables", "fill_data_pattern");
TOLVO_PENDING_SIGNATURE(kHtmlStartTagNew, "HtmlStartTag", 5, "token", "name", "attrs", "is_self_closing",
                        "comments");
TOLVO_PENDING_SIGNATURE(kHtmlEndTagNew, "HtmlEndTag", 3, "token", "name", "comments");
TOLVO_PENDING_SIGNATURE(kExprNew, "Expr", 4, "token", "value", "used_variables", "comments");
TOLVO_PENDING_SIGNATURE(kTextNew, "Text", 1, "token");
TOLVO_PENDING_SIGNATURE(kStaticNamedSlotNew, "StaticNamedSlot", 2, "token", "required");
TOLVO_PENDING_SIGNATURE(kTemplateNew, "Template", 4, "elements", "comments", "used_variables", "slots");
TOLVO_PENDING_SIGNATURE(kTagRulesNew, "TagRules", 0, "allowed_attrs", "required_attrs", "allowed_slots",
                        "required_slots", "slot_data_fields");
TOLVO_PENDING_SIGNATURE(kElementNodeNew, "TemplateElement_Node", 1, "_0");
TOLVO_PENDING_SIGNATURE(kElementExprNew, "TemplateElement_Expr", 1, "_0");
TOLVO_PENDING_SIGNATURE(kElementTextNew, "TemplateElement_Text", 1, "_0");
TOLVO_PENDING_SIGNATURE(kNodeWithBodyNew, "Node_WithBody", 7, "start_tag", "end_tag", "body", "used_variables",
                        "introduced_variables", "comments", "contains_fills");
TOLVO_PENDING_SIGNATURE(kNodeSelfClosingNew, "Node_SelfClosing", 5, "start_tag", "used_variables",
                        "introduced_variables", "comments", "contains_fills");

#undef TOLVO_PENDING_SIGNATURE

// Stores `value` in the type's dictionary under `name` (the types are
// immutable, so this bypasses type attribute assignment).
void set_class_attribute(PyTypeObject* type, const char* name, PyObject* value) {
  if (PyDict_SetItemString(type->tp_dict, name, value) < 0) {
    PyErr_Print();
    vesk::stop(std::string("failed to create type object for `") + type->tp_name + "`");
  }
  PyType_Modified(type);
}

PyTypeObject* variant_class(const char* name, const char* doc, newfunc ctor, PyTypeObject* base) {
  return create_pending_class(name, doc, false, ctor, base);
}

#define TOLVO_PENDING_CLASS(fn, name, doc, subclassable, ctor)              \
  PyTypeObject* fn() {                                                      \
    static PyTypeObject* cell = create_pending_class(name, doc, subclassable, ctor); \
    return cell;                                                            \
  }

TOLVO_PENDING_CLASS(parse_diagnostic_class, "ParseDiagnostic",
                    "Machine-readable details for one template parse failure.", false, nullptr)
TOLVO_PENDING_CLASS(token_class, "Token",
                    "Token(content, start_index, end_index, line_col)\n--\n\n"
                    "Represents a section in the template string.",
                    false, (&pending_new<kTokenNew, 4, accept_any<4>>))
TOLVO_PENDING_CLASS(comment_class, "Comment",
                    "Comment(token, value)\n--\n\nRepresents a template comment like `{# ... #}` or `<!-- ... -->`",
                    false, (&pending_new<kCommentNew, 2, accept_any<2>>))
TOLVO_PENDING_CLASS(html_attr_kind_class, "HtmlAttrKind",
                    "The kind of HTML attribute, determining how it should be processed", false, nullptr)
TOLVO_PENDING_CLASS(fill_data_field_class, "FillDataField",
                    "FillDataField(source, target)\n--\n\n"
                    "One source-to-target field in a `<c-fill data=\"{ ... }\">` binding.",
                    false, (&pending_new<kFillDataFieldNew, 2, accept_any<2>>))
TOLVO_PENDING_CLASS(fill_data_pattern_class, "FillDataPattern",
                    "FillDataPattern(token, whole, fields, rest)\n--\n\n"
                    "Parsed binding form for a `<c-fill>` `data` attribute.",
                    false, (&pending_new<kFillDataPatternNew, 4, accept_any<4>>))
TOLVO_PENDING_CLASS(html_attr_class, "HtmlAttr",
                    "HtmlAttr(token, key, value, inner_value, quote_char, kind, comments, used_variables, "
                    "fill_data_pattern=None)\n--\n\nRepresents an HTML attribute",
                    false, (&pending_new<kHtmlAttrNew, 9, accept_any<9>>))
TOLVO_PENDING_CLASS(html_start_tag_class, "HtmlStartTag",
                    "HtmlStartTag(token, name, attrs, is_self_closing, comments)\n--\n\n"
                    "Represents an HTML tag (start tag, or self-closing tag)",
                    false, (&pending_new<kHtmlStartTagNew, 5, accept_any<5>>))
TOLVO_PENDING_CLASS(html_end_tag_class, "HtmlEndTag",
                    "HtmlEndTag(token, name, comments)\n--\n\nRepresents an HTML end tag", false,
                    (&pending_new<kHtmlEndTagNew, 3, accept_any<3>>))
TOLVO_PENDING_CLASS(expr_class, "Expr",
                    "Expr(token, value, used_variables, comments)\n--\n\nRepresents a template expression `{{ ... }}`",
                    false, (&pending_new<kExprNew, 4, accept_any<4>>))
TOLVO_PENDING_CLASS(text_class, "Text", "Text(token)\n--\n\nRepresents plain text in a template", false,
                    (&pending_new<kTextNew, 1, accept_any<1>>))
TOLVO_PENDING_CLASS(static_named_slot_class, "StaticNamedSlot",
                    "StaticNamedSlot(token, required)\n--\n\n"
                    "Represents a slot WITH KNOWN NAME, defined by a `<c-slot>` tag",
                    false, (&pending_new<kStaticNamedSlotNew, 2, accept_any<2>>))

#undef TOLVO_PENDING_CLASS

PyTypeObject* node_class() {
  static PyTypeObject* cell = [] {
    PyTypeObject* type =
        create_pending_class("Node", "Represents a node in the template tree (AST version)", true, nullptr);
    PyTypeObject* with_body = variant_class(
        "Node_WithBody",
        "Node_WithBody(start_tag, end_tag, body, used_variables, introduced_variables, comments, contains_fills)\n--\n\n",
        &pending_new<kNodeWithBodyNew, 7, accept_any<7>>, type);
    PyTypeObject* self_closing = variant_class(
        "Node_SelfClosing",
        "Node_SelfClosing(start_tag, used_variables, introduced_variables, comments, contains_fills)\n--\n\n",
        &pending_new<kNodeSelfClosingNew, 5, accept_any<5>>, type);
    set_class_attribute(type, "WithBody", reinterpret_cast<PyObject*>(with_body));
    set_class_attribute(type, "SelfClosing", reinterpret_cast<PyObject*>(self_closing));
    return type;
  }();
  return cell;
}

PyTypeObject* template_element_class() {
  static PyTypeObject* cell = [] {
    PyTypeObject* type =
        create_pending_class("TemplateElement", "Represents a single element in a template", true, nullptr);
    const struct {
      const char* attr;
      const char* name;
      const char* doc;
      newfunc ctor;
    } variants[] = {
        {"Node", "TemplateElement_Node", "TemplateElement_Node(_0)\n--\n\n",
         &pending_new<kElementNodeNew, 1, accept_any<1>>},
        {"Expr", "TemplateElement_Expr", "TemplateElement_Expr(_0)\n--\n\n",
         &pending_new<kElementExprNew, 1, accept_any<1>>},
        {"Text", "TemplateElement_Text", "TemplateElement_Text(_0)\n--\n\n",
         &pending_new<kElementTextNew, 1, accept_any<1>>},
    };
    for (const auto& v : variants) {
      PyTypeObject* variant = variant_class(v.name, v.doc, v.ctor, type);
      set_class_attribute(type, v.attr, reinterpret_cast<PyObject*>(variant));
    }
    return type;
  }();
  return cell;
}

}  // namespace

PyTypeObject* template_class() {
  static PyTypeObject* cell = create_pending_class(
      "Template", "Template(elements, comments, used_variables, slots)\n--\n\nRepresents a complete parsed template",
      false, &pending_new<kTemplateNew, 4, accept_any<4>>);
  return cell;
}

PyTypeObject* tag_rules_class() {
  static PyTypeObject* cell = create_pending_class(
      "TagRules",
      "TagRules(allowed_attrs=None, required_attrs=..., allowed_slots=None, required_slots=..., "
      "slot_data_fields=...)\n--\n\nAttribute validation rules for special tags",
      false, &pending_new<kTagRulesNew, 5, accept_any<5>>);
  return cell;
}

namespace {
constexpr ClassEntry classes[] = {
    {"ParseDiagnostic", parse_diagnostic_class},
    {"Token", token_class},
    {"Comment", comment_class},
    {"HtmlAttrKind", html_attr_kind_class},
    {"FillDataField", fill_data_field_class},
    {"FillDataPattern", fill_data_pattern_class},
    {"HtmlAttr", html_attr_class},
    {"HtmlStartTag", html_start_tag_class},
    {"HtmlEndTag", html_end_tag_class},
    {"Expr", expr_class},
    {"Text", text_class},
    {"Node", node_class},
    {"TemplateElement", template_element_class},
    {"StaticNamedSlot", static_named_slot_class},
    {"Template", template_class},
    {"TagRules", tag_rules_class},
};
}  // namespace

std::span<const ClassEntry> template_parser_classes() { return classes; }

}  // namespace tolvo::py
