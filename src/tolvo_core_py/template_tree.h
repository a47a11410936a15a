// The template syntax tree, TagRules and ParseDiagnostic as Python objects:
// what the entry functions need to hand native values to Python and back.
#pragma once

#include "tolvo_core_py/failure.h"
#include "tolvo_core_py/python.h"
#include "tolvo_core_py/ref.h"

namespace tolvo::template_parser {
struct Template;
struct TagRules;
struct ParseDiagnostic;
}  // namespace tolvo::template_parser

namespace tolvo::py {

// The class objects, each created on first use and kept for the process.
PyTypeObject* template_class();
PyTypeObject* tag_rules_class();
PyTypeObject* parse_diagnostic_class();

/// A new `Template` object owning `value`.
PyResult<PyRef> wrap_template(template_parser::Template value);

/// A copy of the record of `obj`, which must be a `Template` (or subtype)
/// object; otherwise the cast error naming "Template" (callers name the
/// parameter with `for_argument`). The copy is taken under a shared borrow.
PyResult<template_parser::Template> extract_template(PyObject* obj);

/// The same for a `TagRules` object.
PyResult<template_parser::TagRules> extract_tag_rules(PyObject* obj);

/// A new `ParseDiagnostic` object owning `record`. Fails only when the
/// object cannot be allocated (the interpreter's error).
PyResult<PyRef> wrap_parse_diagnostic(template_parser::ParseDiagnostic record);

}  // namespace tolvo::py
