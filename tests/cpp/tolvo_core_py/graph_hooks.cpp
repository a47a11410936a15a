// The catalog-graph test entries of _tolvo_test_hooks.
#include "graph_hooks.h"

#include <variant>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_i18n/compiler/compile_driver.h"

namespace tolvo::py {
namespace {

constexpr const char* kRequestParam[] = {"request_json"};
constexpr Signature kPublicOutputs{"public_outputs", nullptr, kRequestParam, 0, 1, {}};

}  // namespace

PyObject* public_outputs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kPublicOutputs, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("request_json", extract_str(a[0])));
    auto request = i18n::read_compile_request(text);
    if (!request) return fail_value_error(request.error().message());
    i18n::CompilerState state;
    auto built = i18n::build_compile_graph(state, std::move(*request));
    if (!built) {
      if (auto* error = std::get_if<i18n::I18nError>(&built.error()))
        return std::unexpected(i18n_error_to_python(std::move(*error)));
      return fail(PyExc_NotImplementedError, std::get<i18n::PassNotBuilt>(built.error()).pass + " is not implemented yet");
    }
    std::vector<std::string> names;
    names.reserve(built->outputs.size());
    for (const i18n::OutputKey& key : built->outputs) names.push_back(i18n::output_name(key));
    return to_py(names);
  });
}

}  // namespace tolvo::py
