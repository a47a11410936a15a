// Python entry functions of the html_transform submodule.
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/registry.h"

namespace tolvo::py {
namespace {

constexpr const char* kTransformHtmlParams[] = {"html", "root_attributes", "all_attributes", "check_end_names",
                                                "track_added_attributes_for_tags_with_this_attribute"};
constexpr Signature kTransformHtml{"transform_html", nullptr, kTransformHtmlParams, 0, 3, {}};

PyObject* transform_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<5>(kTransformHtml, args, nargs, kwnames));
    TOLVO_TRY(for_argument("html", extract_str(a[0])));
    TOLVO_TRY(for_argument("root_attributes", extract_str_vec(a[1])));
    TOLVO_TRY(for_argument("all_attributes", extract_str_vec(a[2])));
    if (a[3] != nullptr && a[3] != Py_None) TOLVO_TRY(for_argument("check_end_names", extract_bool(a[3])));
    TOLVO_TRY(for_argument("track_added_attributes_for_tags_with_this_attribute", extract_optional_str(a[4])));
    return not_implemented("transform_html()");
  });
}

constexpr const char* kMarkHtmlParams[] = {"html", "root_attributes", "placeholder_attr"};
constexpr Signature kMarkHtml{"mark_html", nullptr, kMarkHtmlParams, 0, 3, {}};

PyObject* mark_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<3>(kMarkHtml, args, nargs, kwnames));
    TOLVO_TRY(for_argument("html", extract_str(a[0])));
    TOLVO_TRY(for_argument("root_attributes", extract_str_vec(a[1])));
    TOLVO_TRY(for_argument("placeholder_attr", extract_str(a[2])));
    return not_implemented("mark_html()");
  });
}

constexpr const char kTransformHtmlDoc[] =
    "transform_html(html, root_attributes, all_attributes, *, check_end_names=False, "
    "track_added_attributes_for_tags_with_this_attribute=None)\n--\n\n"
    "Transform given HTML string.\n"
    "\n"
    "Adds the attributes named in `root_attributes` to every root-level element and\n"
    "those in `all_attributes` to every element of the HTML, as boolean attributes.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- html (str): The HTML to transform.\n"
    "- root_attributes (list[str]): Attributes added to the root-level elements.\n"
    "- all_attributes (list[str]): Attributes added to every element.\n"
    "- check_end_names (bool): Check that every end tag names the element it closes.\n"
    "- track_added_attributes_for_tags_with_this_attribute (str, optional): For\n"
    "  elements that carry this attribute, record which attributes were added,\n"
    "  keyed by the attribute's value.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- tuple[str, dict[str, list[str]]]: The transformed HTML and the recorded\n"
    "  attributes.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- ValueError: If the HTML is malformed.";

constexpr const char kMarkHtmlDoc[] =
    "mark_html(html, root_attributes, placeholder_attr)\n--\n\n"
    "Splice attributes onto root-level tags and split the HTML around child\n"
    "`<template>` placeholder elements in a single scan.\n"
    "\n"
    "Everything else is copied through verbatim.\n"
    "\n"
    "**Args:**\n"
    "\n"
    "- html (str): The rendered HTML.\n"
    "- root_attributes (list[str]): Attributes added to the root-level tags.\n"
    "- placeholder_attr (str): The attribute that marks placeholder elements.\n"
    "\n"
    "**Returns:**\n"
    "\n"
    "- tuple[list[str], list[tuple[str, str, list[str]]]]: The HTML segments between\n"
    "  placeholders, and for each placeholder its id, its HTML and the attributes\n"
    "  added to it.";

PyMethodDef functions[] = {
    {"transform_html", as_pycfunction(transform_html), METH_FASTCALL | METH_KEYWORDS, kTransformHtmlDoc},
    {"mark_html", as_pycfunction(mark_html), METH_FASTCALL | METH_KEYWORDS, kMarkHtmlDoc},
};

}  // namespace

std::span<PyMethodDef> html_transform_functions() { return functions; }

}  // namespace tolvo::py
