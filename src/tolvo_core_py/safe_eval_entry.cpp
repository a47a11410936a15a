// Python entry function of the safe_eval submodule.
#include "tolvo_core_py/call.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/registry.h"

namespace tolvo::py {
namespace {

constexpr const char* kSourceParam[] = {"source"};
constexpr Signature kSafeEval{"safe_eval", nullptr, kSourceParam, 0, 1, {}};

PyObject* safe_eval(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kSafeEval, args, nargs, kwnames));
    TOLVO_TRY(for_argument("source", extract_str(a[0])));
    return not_implemented("safe_eval()");
  });
}

constexpr const char kSafeEvalDoc[] =
    "safe_eval(source)\n--\n\n"
    "Transform a Python expression string to make it safe for evaluation.\n"
    "\n"
    "Every variable read, call, attribute access, subscript, assignment expression,\n"
    "slice, f-string and t-string is rewritten into a call of a sandbox function.\n"
    "\n"
    "**Raises:**\n"
    "\n"
    "- SyntaxError: If the source is not a valid expression or uses a construct\n"
    "  that cannot be made safe.";

PyMethodDef functions[] = {
    {"safe_eval", as_pycfunction(safe_eval), METH_FASTCALL | METH_KEYWORDS, kSafeEvalDoc},
};

}  // namespace

std::span<PyMethodDef> safe_eval_functions() { return functions; }

}  // namespace tolvo::py
