// The _EmbeddedFormatPlan class of the template_formatter submodule, the
// request and notice tuples it hands out, and the reading of provider replies.
#pragma once

#include <vector>

#include "tolvo_core_py/class_object.h"
#include "tolvo_core_py/ref.h"
#include "tolvo_template_formatter/embedded_format.h"

namespace tolvo::py {

/// The class object, created on first use and kept for the process: no
/// constructor, not subclassable, the read-only properties `id`,
/// `formatted_source`, `requests` and `notices`. Instances hold their plan in
/// the frozen layout: it never changes, so it is read without a borrow.
PyTypeObject* get_embedded_format_plan_type();

/// A new _EmbeddedFormatPlan owning `plan`.
PyResult<PyRef> make_embedded_format_plan(template_formatter::EmbeddedFormatPlan plan);

/// The plan of `obj`, valid while `obj` lives; the cast error naming
/// "_EmbeddedFormatPlan" when `obj` is not one.
PyResult<const template_formatter::EmbeddedFormatPlan*> borrow_embedded_format_plan(PyObject* obj);

/// The eight-item request tuple: (request id, language, region kind, body,
/// provider input, (start, end), indent, newline).
PyResult<PyRef> build_embedded_request_tuple(const template_formatter::EmbeddedFormatRequest& request);

/// A new list of four-item notice tuples (code, message, request id or None,
/// language or None), in order.
PyResult<PyRef> build_embedded_notice_list(const std::vector<template_formatter::EmbeddedFormatNotice>& notices);

/// Provider replies read from Python: the fields view the items' texts,
/// which the kept tuples own.
class EmbeddedResults {
 public:
  const std::vector<template_formatter::EmbeddedResultFields>& fields() const { return fields_; }

 private:
  friend PyResult<void> extract_embedded_results(PyObject* obj, EmbeddedResults& out);
  std::vector<PyRef> tuples_;
  std::vector<template_formatter::EmbeddedResultFields> fields_;
};

/// Reads `obj` as a sequence of six-item reply tuples (status, plan id,
/// request id: `str`; text, provider, message: `str` or None) into `out`
/// (empty). A `str` is refused ("Can't extract `str` to `Vec`"), anything
/// that is not a collections.abc.Sequence with the cast error naming
/// "Sequence", an item that is not a tuple with the cast error naming
/// "tuple", one of another length with TypeError "expected tuple of length
/// 6, but got tuple of length {n}". Every item is read before the caller
/// looks at any.
PyResult<void> extract_embedded_results(PyObject* obj, EmbeddedResults& out);

}  // namespace tolvo::py
