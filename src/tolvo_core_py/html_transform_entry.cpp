// Python entry functions of the html_transform submodule.
#include <span>
#include <string>
#include <vector>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/registry.h"
#include "tolvo_html_transform/html_syntax.h"
#include "tolvo_html_transform/marker.h"
#include "tolvo_html_transform/transform.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::py {
namespace {

// New `str` objects for `names`, made once per call and shared by every list
// that holds them (strings are immutable).
PyResult<std::vector<PyRef>> make_names(const std::vector<std::string>& names) {
  std::vector<PyRef> out;
  out.reserve(names.size());
  // If one name fails to convert, the early return releases the strings made before it.
  for (const std::string& name : names) out.push_back(TOLVO_TRY(to_py(name)));
  return out;
}

// A new list holding `first` and then `second`.
PyResult<PyRef> list_of(std::span<const PyRef> first, std::span<const PyRef> second = {}) {
  // The list has exactly as many slots as both spans together, and the counter below runs on from
  // `first` into `second`. Two empty spans give an empty list.
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(first.size() + second.size())));
  if (!list) return fail_fetched();
  Py_ssize_t i = 0;
  for (std::span<const PyRef> part : {first, second}) {
    // PyList_SET_ITEM takes over a reference, but the name vectors must keep theirs for the next
    // list. Each slot therefore gets a reference of its own to the shared string.
    for (const PyRef& item : part) PyList_SET_ITEM(list.get(), i++, PyRef::borrow(item.get()).release());
  }
  return list;
}

// Takes both references by value, so they are released if the tuple cannot be made and callers
// have nothing to clean up.
PyResult<PyRef> make_pair(PyRef first, PyRef second) {
  std::vector<PyRef> items;
  items.push_back(std::move(first));
  items.push_back(std::move(second));
  return make_tuple(std::move(items));
}

// Refuses the first name of `names` that cannot be written as one attribute
// name: it would change the markup around it.
PyResult<void> check_attribute_names(const char* argument, const std::vector<std::string>& names) {
  // Stops at the first bad name, so one error names one attribute. An empty list passes.
  for (const std::string& name : names) {
    if (html::is_valid_attribute_name(name)) continue;
    // Python's repr of the name, of a long one only its first characters
    // with "…" before the closing quote.
    std::string_view kept = vesk::leading_characters(name);
    PyRef text = TOLVO_TRY(to_py(kept));
    PyRef repr = PyRef::steal(PyObject_Repr(text.get()));
    if (!repr) return fail_fetched();
    // The UTF-8 text belongs to the `repr` object and is copied into `shown` before that object is
    // released.
    const char* repr_text = PyUnicode_AsUTF8(repr.get());
    if (repr_text == nullptr) return fail_fetched();
    std::string shown = repr_text;
    // The last character of the repr is its closing quote, so inserting at size - 1 puts the mark
    // inside the quotes. A repr of 'abc' has size 5 and the mark goes in at index 4. A name that
    // was kept whole gets no mark.
    if (kept.size() < name.size()) shown.insert(shown.size() - 1, vesk::kElision);
    return fail_value_error("argument '" + std::string(argument) + "': " + shown +
                            " is not a valid HTML attribute name");
  }
  return {};
}

// The position of each name here is the index used on `a` in transform_html: "html" is a[0] and
// the tracking attribute a[4]. Reordering the names or adding one means changing those indexes and
// the count in read_args<5>.
constexpr const char* kTransformHtmlParams[] = {"html", "root_attributes", "all_attributes", "check_end_names",
                                                "track_added_attributes_for_tags_with_this_attribute"};
constexpr Signature kTransformHtml{"transform_html", nullptr, kTransformHtmlParams, 0, 3, {}};

PyObject* transform_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<5>(kTransformHtml, args, nargs, kwnames));
    // This is a view of the text of the caller's `str`, which the caller keeps alive during the
    // call.
    std::string_view html = TOLVO_TRY(for_argument("html", extract_str(a[0])));
    std::vector<std::string> root_attributes = TOLVO_TRY(for_argument("root_attributes", extract_str_vec(a[1])));
    std::vector<std::string> all_attributes = TOLVO_TRY(for_argument("all_attributes", extract_str_vec(a[2])));
    // None counts as false, like an omitted argument.
    bool check_end_names = false;
    // An omitted argument arrives as a null pointer, so that is tested before anything reads the
    // object.
    if (a[3] != nullptr && a[3] != Py_None) {
      check_end_names = TOLVO_TRY(for_argument("check_end_names", extract_bool(a[3])));
    }
    std::optional<std::string_view> tracking = TOLVO_TRY(
        for_argument("track_added_attributes_for_tags_with_this_attribute", extract_optional_str(a[4])));
    // Names are checked after all five arguments have been converted. A wrong type in a later
    // argument is therefore reported ahead of an invalid name, and a bad root name ahead of a bad
    // name in `all_attributes`.
    TOLVO_TRY_VOID(check_attribute_names("root_attributes", root_attributes));
    TOLVO_TRY_VOID(check_attribute_names("all_attributes", all_attributes));

    html::TransformOptions options{root_attributes, all_attributes, check_end_names, tracking};
    auto transformed = html::transform_html(html, options);
    // Malformed HTML comes back as an error value, not as a C++ exception, and is raised as
    // ValueError with the transform's own message.
    if (!transformed) return fail_value_error(transformed.error().message());

    PyRef text = TOLVO_TRY(to_py(transformed->html));
    // The dict is made even when nothing was tracked, so the second item of the result is an empty
    // dict then and not None.
    PyRef tracked = PyRef::steal(PyDict_New());
    if (!tracked) return fail_fetched();
    // The name strings are needed only for tracked elements, so a call that tracked nothing skips
    // making them.
    if (!transformed->tracked.empty()) {
      std::vector<PyRef> root_names = TOLVO_TRY(make_names(root_attributes));
      std::vector<PyRef> all_names = TOLVO_TRY(make_names(all_attributes));
      // This empty span takes the place of the root names for elements that are not at root level.
      std::span<const PyRef> none;
      for (const html::TrackedElement& element : transformed->tracked) {
        PyRef key = TOLVO_TRY(to_py(element.value));
        // Root names come before the names given to all elements. With root ['data-root-id'] and
        // all ['data-v-123'], a root-level element records both in that order, and a nested one
        // records ['data-v-123'].
        PyRef added = TOLVO_TRY(list_of(element.root_level ? std::span<const PyRef>(root_names) : none, all_names));
        // PyDict_SetItem takes references of its own, so `key` and `added` are released at the end
        // of each pass. When two elements carry the same value, the later one's list replaces the
        // earlier one's.
        if (PyDict_SetItem(tracked.get(), key.get(), added.get()) < 0) return fail_fetched();
      }
    }
    return make_pair(std::move(text), std::move(tracked));
  });
}

// As above, the order gives the indexes into `a`, and the three names match read_args<3>.
constexpr const char* kMarkHtmlParams[] = {"html", "root_attributes", "placeholder_attr"};
constexpr Signature kMarkHtml{"mark_html", nullptr, kMarkHtmlParams, 0, 3, {}};

PyObject* mark_html(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<3>(kMarkHtml, args, nargs, kwnames));
    std::string_view html = TOLVO_TRY(for_argument("html", extract_str(a[0])));
    std::vector<std::string> root_attributes = TOLVO_TRY(for_argument("root_attributes", extract_str_vec(a[1])));
    std::string_view placeholder_attr = TOLVO_TRY(for_argument("placeholder_attr", extract_str(a[2])));
    TOLVO_TRY_VOID(check_attribute_names("root_attributes", root_attributes));

    html::MarkedHtml marked = html::mark_html(html, root_attributes, placeholder_attr);
    const size_t count = marked.placeholders.size();
    // Segments surround the placeholders, so there is one more of them: one placeholder gives two
    // segments, and HTML without placeholders gives a single segment and an empty second list.
    PyRef segments = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(count + 1)));
    PyRef placeholders = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(count)));
    // Both lists are tested together; if just one could be made, its PyRef releases it on return.
    if (!segments || !placeholders) return fail_fetched();
    std::vector<PyRef> root_names;
    if (count > 0) root_names = TOLVO_TRY(make_names(root_attributes));
    // Runs once more than there are placeholders, because the last pass stores the segment after
    // the final placeholder.
    for (size_t i = 0; i <= count; ++i) {
      PyList_SET_ITEM(segments.get(), static_cast<Py_ssize_t>(i), TOLVO_TRY(to_py(marked.segment(i))).release());
      // Must stay between the two halves of the loop body: at i == count there is a segment to
      // store, but placeholders[i] would be past the end.
      if (i == count) break;
      const html::MarkedPlaceholder& placeholder = marked.placeholders[i];
      std::vector<PyRef> record;
      record.push_back(TOLVO_TRY(to_py(placeholder.id)));
      record.push_back(TOLVO_TRY(to_py(marked.placeholder_html(i))));
      // Each record gets a list of its own, even when it is empty, so changing one in Python does
      // not affect another. The strings inside are shared.
      record.push_back(TOLVO_TRY(list_of(placeholder.root_level ? std::span<const PyRef>(root_names)
                                                                : std::span<const PyRef>())));
      PyList_SET_ITEM(placeholders.get(), static_cast<Py_ssize_t>(i), TOLVO_TRY(make_tuple(std::move(record))).release());
    }
    return make_pair(std::move(segments), std::move(placeholders));
  });
}

// CPython takes the first line, up to the "--" line, as the function's text signature and leaves
// it out of `__doc__`. It must begin with the function's name and keep that separator exactly, or
// help() and inspect lose the parameters. The defaults written there are plain text and have to be
// kept in step with transform_html by hand.
constexpr const char kTransformHtmlDoc[] =
    "transform_html(html, root_attributes, all_attributes, *, check_end_names=False, "
    "track_added_attributes_for_tags_with_this_attribute=None)\n--\n\n"
    "Transform given HTML string.\n"
    "\n"
    "Adds the attributes named in `root_attributes` to every root-level element and\n"
    "those in `all_attributes` to every element of the HTML, as boolean attributes.\n"
    "Void elements are written self-closing and their end tags dropped; the bodies\n"
    "of script, style, textarea and title elements are copied unchanged.\n"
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
    "- ValueError: If the HTML is malformed, or a name to add is not a valid HTML\n"
    "  attribute name.\n"
    "\n"
    "**Example:**\n"
    "\n"
    "    >>> transform_html('<div data-id=\"123\"><p>Hello</p></div>', ['data-root-id'], ['data-v-123'],\n"
    "    ...                track_added_attributes_for_tags_with_this_attribute='data-id')\n"
    "    ('<div data-id=\"123\" data-root-id=\"\" data-v-123=\"\"><p data-v-123=\"\">Hello</p></div>', "
    "{'123': ['data-root-id', 'data-v-123']})";

// In the example the div is the root element and receives the attribute. The template lies inside
// it, so its own list of added attributes is empty, and the one placeholder splits the HTML into
// two segments.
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
    "  added to it.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- ValueError: If a name of `root_attributes` is not a valid HTML attribute name.\n"
    "\n"
    "**Example:**\n"
    "\n"
    "    >>> mark_html('<div><template c-render-id=\"c2\"></template></div>', ['data-cid-c1'], 'c-render-id')\n"
    "    (['<div data-cid-c1=\"\">', '</div>'], [('c2', '<template c-render-id=\"c2\"></template>', [])])";

// The flags must match the four-parameter form of the functions above: an argument array, a count
// and a tuple of keyword names. as_pycfunction hides the real signature from the compiler, so a
// mismatch would show up only when Python calls the function.
PyMethodDef functions[] = {
    {"transform_html", as_pycfunction(transform_html), METH_FASTCALL | METH_KEYWORDS, kTransformHtmlDoc},
    {"mark_html", as_pycfunction(mark_html), METH_FASTCALL | METH_KEYWORDS, kMarkHtmlDoc},
};

}  // namespace

// The span carries the number of entries, so the table has no null entry at its end. Function
// objects made from an entry keep pointing at it, which the static array allows.
std::span<PyMethodDef> html_transform_functions() { return functions; }

}  // namespace tolvo::py
