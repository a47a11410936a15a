// _EmbeddedFormatPlan: an immutable plan whose properties are built afresh on
// every read; and the request and notice tuples of the protocol.
#include "tolvo_core_py/embedded_format_plan_class.h"

#include <string>
#include <utility>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/convert.h"
#include "vesk_support/stop.h"

namespace tolvo::py {
namespace {

namespace tf = template_formatter;

using PlanObject = FrozenObject<tf::EmbeddedFormatPlan>;

// A new tuple taking the references of `items`; all must be set.
template <size_t N>
PyResult<PyRef> tuple_of(std::array<PyRef, N>& items) {
  // PyTuple_New leaves all N slots null, so nothing is overwritten when they are filled below.
  PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(N)));
  // On this path `items` still holds its references, and the caller's array drops them when it
  // goes out of scope.
  if (!tuple) return fail_fetched();
  // PyTuple_SET_ITEM takes over the reference it is given and neither checks bounds nor drops an
  // old item. release() therefore empties each PyRef, so the reference is not dropped a second
  // time when the array is destroyed.
  for (size_t i = 0; i < N; ++i) PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), items[i].release());
  return tuple;
}

PyResult<PyRef> optional_text(const std::optional<std::string_view>& text) {
  return text ? to_py(*text) : none();
}

PyResult<PyRef> notice_tuple(const tf::EmbeddedFormatNotice& notice) {
  std::optional<std::string_view> request_id;
  // Without a request id the view stays unset, and optional_text turns that into None rather than
  // an empty string.
  if (notice.request_id) request_id = *notice.request_id;
  // Filled one by one: an early return releases the items made so far.
  std::array<PyRef, 4> items;
  items[0] = TOLVO_TRY(to_py(notice.code));
  items[1] = TOLVO_TRY(to_py(std::string_view(notice.message)));
  items[2] = TOLVO_TRY(optional_text(request_id));
  items[3] = TOLVO_TRY(optional_text(tf::embedded_language_text(notice.language)));
  return tuple_of(items);
}

PyObject* get_id(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    // The borrow checks the type of `self` first. A failure leaves the lambda through TOLVO_TRY,
    // and guarded() raises it and returns nullptr, as a getter must on error.
    const tf::EmbeddedFormatPlan* plan = TOLVO_TRY(borrow_embedded_format_plan(self));
    return to_py(std::string_view(plan->id));
  });
}

PyObject* get_formatted_source(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    const tf::EmbeddedFormatPlan* plan = TOLVO_TRY(borrow_embedded_format_plan(self));
    return to_py(std::string_view(plan->formatted_source));
  });
}

// Builds a new list on each read, so a caller that appends to or clears the list it got changes
// neither the plan nor the result of the next read.
PyObject* get_requests(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    const tf::EmbeddedFormatPlan* plan = TOLVO_TRY(borrow_embedded_format_plan(self));
    // The list is made at its final length with null slots, so item i goes straight into slot i.
    // If a later item fails, the early return drops the half-filled list, which list deallocation
    // handles because it skips null slots.
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(plan->requests.size())));
    if (!list) return fail_fetched();
    for (size_t i = 0; i < plan->requests.size(); ++i) {
      PyRef item = TOLVO_TRY(build_embedded_request_tuple(plan->requests[i]));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
  });
}

PyObject* get_notices(PyObject* self, void*) {
  return guarded([&]() -> PyResult<PyRef> {
    const tf::EmbeddedFormatPlan* plan = TOLVO_TRY(borrow_embedded_format_plan(self));
    return build_embedded_notice_list(plan->notices);
  });
}

// A getset descriptor keeps a pointer to its entry here instead of a copy, so the array needs
// static storage. The null setter in each entry is what makes the property read-only. The entries
// are walked with a range-for, so no null entry ends the table.
PyGetSetDef getters[] = {
    {"id", get_id, nullptr, nullptr, nullptr},
    {"formatted_source", get_formatted_source, nullptr, nullptr, nullptr},
    {"requests", get_requests, nullptr, nullptr, nullptr},
    {"notices", get_notices, nullptr, nullptr, nullptr},
};

// One reply tuple read into views of its texts.
PyResult<tf::EmbeddedResultFields> result_fields(PyObject* item) {
  // PyTuple_Check also accepts subclasses of tuple. It must come first, because the size and item
  // macros below do not check what they are given.
  if (!PyTuple_Check(item)) return std::unexpected(cast_error(item, "tuple"));
  const Py_ssize_t size = PyTuple_GET_SIZE(item);
  // PyTuple_GET_ITEM does no bounds check, so this test is what keeps indexes 0 to 5 valid.
  if (size != 6) return fail_type_error("expected tuple of length 6, but got tuple of length " + std::to_string(size));
  tf::EmbeddedResultFields fields;
  // Items are read from left to right and the first bad one ends the read. If both the status and
  // the provider have a wrong type, the error is about the status.
  fields.status = TOLVO_TRY(extract_str(PyTuple_GET_ITEM(item, 0)));
  fields.plan_id = TOLVO_TRY(extract_str(PyTuple_GET_ITEM(item, 1)));
  fields.request_id = TOLVO_TRY(extract_str(PyTuple_GET_ITEM(item, 2)));
  fields.text = TOLVO_TRY(extract_optional_str(PyTuple_GET_ITEM(item, 3)));
  fields.provider = TOLVO_TRY(extract_optional_str(PyTuple_GET_ITEM(item, 4)));
  fields.message = TOLVO_TRY(extract_optional_str(PyTuple_GET_ITEM(item, 5)));
  return fields;
}

}  // namespace

PyTypeObject* get_embedded_format_plan_type() {
  // The lambda runs on the first call, and later calls return the same pointer. check_instance
  // compares against this one type, so it must stay the same for the whole process.
  static PyTypeObject* cell = [] {
    // The deallocator is instantiated for the same plan type as PlanObject, whose size is passed
    // below. Both must match the layout that borrow_embedded_format_plan reads, so change them
    // together.
    PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_frozen_object<tf::EmbeddedFormatPlan>)}};
    PyTypeObject* type =
        create_class({"_EmbeddedFormatPlan", "Opaque source-bound handle used to finish an embedded-formatting pass.",
                      sizeof(PlanObject), false, false, slots, nullptr});
    // Entered one by one so that the class lists them in this order.
    for (PyGetSetDef& getter : getters) {
      PyRef descriptor = PyRef::steal(PyDescr_NewGetSet(type, &getter));
      if (!descriptor) vesk::stop("failed to create type object for `_EmbeddedFormatPlan`");
      set_class_attribute(type, getter.name, descriptor.get());
    }
    return type;
  }();
  return cell;
}

PyResult<PyRef> make_embedded_format_plan(tf::EmbeddedFormatPlan plan) {
  return make_frozen_object(get_embedded_format_plan_type(), std::move(plan));
}

PyResult<const tf::EmbeddedFormatPlan*> borrow_embedded_format_plan(PyObject* obj) {
  // The check has to precede the cast in the next line, which reads `obj` as a plan object.
  TOLVO_TRY_VOID(check_instance(obj, get_embedded_format_plan_type(), "_EmbeddedFormatPlan"));
  // The pointer leads into the Python object and no reference is taken for it. The getters can use
  // it because their caller holds `self` for the length of the call.
  return &as_frozen_object<tf::EmbeddedFormatPlan>(obj)->value;
}

PyResult<PyRef> build_embedded_request_tuple(const tf::EmbeddedFormatRequest& request) {
  // Any language other than JavaScript is reported as "css". A language added to the enum would
  // also come out as "css" here until this test is changed.
  const bool css = request.language != tf::EmbeddedLanguage::JavaScript;
  std::array<PyRef, 8> items;
  items[0] = TOLVO_TRY(to_py(std::string_view(request.request_id)));
  items[1] = TOLVO_TRY(to_py(std::string_view(css ? "css" : "javascript")));
  items[2] = TOLVO_TRY(to_py(tf::embedded_region_kind(request.variant)));
  items[3] = TOLVO_TRY(to_py(std::string_view(request.body)));
  items[4] = TOLVO_TRY(to_py(std::string_view(request.provider_input)));
  items[5] = TOLVO_TRY(to_py_pair(request.start, request.end));
  items[6] = TOLVO_TRY(to_py(request.indent));
  items[7] = TOLVO_TRY(to_py(std::string_view(request.newline)));
  return tuple_of(items);
}

PyResult<PyRef> build_embedded_notice_list(const std::vector<tf::EmbeddedFormatNotice>& notices) {
  PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(notices.size())));
  if (!list) return fail_fetched();
  // Slot i receives notice i, which keeps the order of the plan. A failing notice returns at once
  // and the partly filled list is released.
  for (size_t i = 0; i < notices.size(); ++i) {
    PyRef item = TOLVO_TRY(notice_tuple(notices[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

PyResult<void> extract_embedded_results(PyObject* obj, EmbeddedResults& out) {
  // A `str` is itself a collections.abc.Sequence and would pass the next test, then be read
  // character by character. It is refused here to give the clearer error.
  if (PyUnicode_Check(obj)) return fail_type_error("Can't extract `str` to `Vec`");
  if (!TOLVO_TRY(is_abc_sequence(obj))) return std::unexpected(cast_error(obj, "Sequence"));
  // The length only serves to reserve space; the loop below stops when the iterator ends, whatever
  // was reported here.
  const Py_ssize_t hint = PyObject_Size(obj);
  if (hint < 0) {
    // A failing `__len__` is not an error for this function. Its exception must still be cleared,
    // or it would stay set during the iterator calls that follow.
    PyErr_Clear();
  } else if (hint <= (1 << 20)) {
    // Lengths above 1 << 20 (1,048,576) reserve nothing, so an object that reports a huge length
    // cannot force a huge allocation. With 2,000,000 reported, the vectors simply grow as items
    // arrive.
    out.tuples_.reserve(static_cast<size_t>(hint));
    out.fields_.reserve(static_cast<size_t>(hint));
  }
  PyRef iter = PyRef::steal(PyObject_GetIter(obj));
  if (!iter) return fail_fetched();
  for (;;) {
    PyRef item = TOLVO_TRY(next_item(iter.get()));
    // An empty reference marks the end of the iteration, while an error raised by the iterator has
    // already left through TOLVO_TRY. An empty sequence thus succeeds with no fields.
    if (!item) return {};
    // The fields view text owned by the strings inside `item`, so the tuple must be kept as long
    // as they are. On a bad item the function returns with the earlier ones still in `out`.
    out.fields_.push_back(TOLVO_TRY(result_fields(item.get())));
    // Moving the reference, here or when the vector grows, does not move the tuple itself, so the
    // views just stored stay valid.
    out.tuples_.push_back(std::move(item));
  }
}

}  // namespace tolvo::py
