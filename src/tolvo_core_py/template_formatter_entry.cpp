// Python entry functions and classes of the template_formatter submodule.
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/embedded_format_plan_class.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/registry.h"
#include "tolvo_core_py/template_format_error.h"
#include "tolvo_template_formatter/format_source.h"
#include "tolvo_template_formatter/python_provider.h"

namespace tolvo::py {

namespace {

// Lets Python format template source in one step, or in two steps with provider results supplied
// in between. On the second route prepare_embedded_format returns a plan object, the caller
// gathers results for it, and finish_embedded_format combines both into the final text. Each
// argument-taking entry runs inside guarded, where a failing TOLVO_TRY leaves the lambda early
// with the Python failure, and formatter refusals pass through raise_template_format_error. The
// tables at the end hand the functions and the plan class to the submodule's setup.
constexpr const char* kSourceParam[] = {"source"};
constexpr Signature kFormatTemplate{"format_template", nullptr, kSourceParam, 0, 1, {}};
constexpr Signature kPrepareEmbeddedFormat{"prepare_embedded_format", nullptr, kSourceParam, 0, 1, {}};
constexpr const char* kFinishParams[] = {"plan", "results"};
// Both arguments are required, hence the 2; the names double as the keywords a caller may use.
constexpr Signature kFinishEmbeddedFormat{"finish_embedded_format", nullptr, kFinishParams, 0, 2, {}};

PyObject* format_template(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kFormatTemplate, args, nargs, kwnames));
    const std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    auto formatted = template_formatter::format_source(source);
    if (!formatted) return std::unexpected(raise_template_format_error(std::move(formatted.error())));
    return to_py(*formatted);
  });
}

// Registered as METH_NOARGS, so the interpreter itself rejects arguments and no Signature is
// needed.
PyObject* python_expression_provider(PyObject*, PyObject*) {
  return guarded([&]() -> PyResult<PyRef> { return to_py(template_formatter::kPythonExpressionProvider); });
}

// On success the plan is moved into the returned Python object, which owns it until the caller
// passes it to finish_embedded_format.
PyObject* prepare_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kPrepareEmbeddedFormat, args, nargs, kwnames));
    const std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    auto plan = template_formatter::prepare_embedded_format(source);
    if (!plan) return std::unexpected(raise_template_format_error(std::move(plan.error())));
    return make_embedded_format_plan(std::move(*plan));
  });
}

PyObject* finish_embedded_format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kFinishEmbeddedFormat, args, nargs, kwnames));
    // Points into the Python plan object, which the caller's argument keeps alive for the whole
    // call; the plan is read through const and not moved out.
    const template_formatter::EmbeddedFormatPlan* plan =
        TOLVO_TRY(for_argument("plan", borrow_embedded_format_plan(a[0])));
    // Kept as a local of the whole lambda because fields() is read from it after extraction, so it
    // has to outlive the finish call.
    EmbeddedResults results;
    TOLVO_TRY_VOID(for_argument("results", extract_embedded_results(a[1], results)));
    auto composition = template_formatter::finish_embedded_format(*plan, results.fields());
    if (!composition) return std::unexpected(raise_template_format_error(std::move(composition.error())));
    // Callers receive the tuple (text, notices, providers) and unpack it by position, so this push
    // order is part of the interface.
    std::vector<PyRef> items;
    items.reserve(3);
    items.push_back(TOLVO_TRY(to_py(std::string_view(composition->text))));
    items.push_back(TOLVO_TRY(build_embedded_notice_list(composition->notices)));
    items.push_back(TOLVO_TRY(to_py(composition->providers)));
    return make_tuple(std::move(items));
  });
}

// CPython takes the text before the "--" line as the function's signature for introspection, so it
// has to be kept in step with kFormatTemplate by hand.
constexpr const char kFormatTemplateDoc[] =
    "format_template(source)\n--\n\n"
    "Format authored Tolvo template text without app discovery or global state.\n"
    "\n"
    "Raises `TemplateFormatError` with a stable `code`, optional UTF-8 byte\n"
    "`range`, and optional parser `diagnostic` when the formatter refuses the\n"
    "input.";

constexpr const char kPythonExpressionProviderDoc[] =
    "python_expression_provider()\n--\n\n"
    "Return the pinned identity of the built-in Python expression formatter.";

constexpr const char kPrepareEmbeddedFormatDoc[] =
    "prepare_embedded_format(source)\n--\n\n"
    "Prepare structural Tolvo output and discover safe embedded provider regions.";

constexpr const char kFinishEmbeddedFormatDoc[] =
    "finish_embedded_format(plan, results)\n--\n\n"
    "Validate provider replies and atomically compose the prepared plan.";

// Function objects keep pointers to these entries, so the table needs static storage. It has no
// null terminator; the span returned below carries its length.
PyMethodDef functions[] = {
    {"format_template", as_pycfunction(format_template), METH_FASTCALL | METH_KEYWORDS, kFormatTemplateDoc},
    {"python_expression_provider", python_expression_provider, METH_NOARGS, kPythonExpressionProviderDoc},
    {"prepare_embedded_format", as_pycfunction(prepare_embedded_format), METH_FASTCALL | METH_KEYWORDS,
     kPrepareEmbeddedFormatDoc},
    {"finish_embedded_format", as_pycfunction(finish_embedded_format), METH_FASTCALL | METH_KEYWORDS,
     kFinishEmbeddedFormatDoc},
};

constexpr ClassEntry classes[] = {
    {"_EmbeddedFormatPlan", get_embedded_format_plan_type},
};

}  // namespace

std::span<PyMethodDef> template_formatter_functions() { return functions; }
std::span<const ClassEntry> template_formatter_classes() { return classes; }

}  // namespace tolvo::py
