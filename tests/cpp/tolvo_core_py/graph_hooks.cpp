// The catalog-graph test entries of _tolvo_test_hooks.
#include "graph_hooks.h"

#include <variant>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/catalog_compiler.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/parameter_interface.h"

namespace tolvo::py {
namespace {

// Runs catalog compiles for tests and shows results that lie inside the compiler. Two entries stop
// at the catalog graph: compile_graph reads the request, builds the graph on a CompilerState of
// its own, and the entry lists the graph's outputs or their contracts. The third goes on to the
// artifact text and works on the compiler object that the caller passes in. Errors leave through
// TOLVO_TRY or std::unexpected inside guarded.
constexpr const char* kRequestParam[] = {"request_json"};
constexpr Signature kPublicOutputs{"public_outputs", nullptr, kRequestParam, 0, 1, {}};
constexpr Signature kOutputContracts{"output_contracts", nullptr, kRequestParam, 0, 1, {}};
constexpr const char* kCompileParams[] = {"compiler", "request_json"};
constexpr Signature kCompileArtifact{"compile_artifact_json", nullptr, kCompileParams, 0, 2, {}};

// The compile of `text` up to its graph on a fresh cache; failures raised.
PyResult<i18n::CompileGraph> compile_graph(std::string_view text) {
  // An unreadable request is a plain ValueError with the reader's message; an error found while
  // building the graph goes through the converter below, so a test can tell the two apart.
  auto request = i18n::read_compile_request(text);
  if (!request) return fail_value_error(request.error().message());
  i18n::CompilerState state;
  auto built = i18n::build_compile_graph(state, std::move(*request));
  if (!built) return std::unexpected(i18n_error_to_python(std::move(built.error())));
  return std::move(*built);
}

}  // namespace

PyObject* public_outputs(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kPublicOutputs, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("request_json", extract_str(a[0])));
    const i18n::CompileGraph built = TOLVO_TRY(compile_graph(text));
    std::vector<std::string> names;
    names.reserve(built.outputs.size());
    for (const i18n::OutputKey& key : built.outputs) names.push_back(i18n::output_name(key));
    return to_py(names);
  });
}

PyObject* output_contracts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kOutputContracts, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("request_json", extract_str(a[0])));
    const i18n::CompileGraph built = TOLVO_TRY(compile_graph(text));
    // One memo serves all outputs of this graph and ends with the call, so nothing computed for
    // one graph reaches another.
    i18n::InterfaceMemo memo;
    std::vector<PyRef> items;
    for (const i18n::OutputKey& key : built.outputs) {
      auto contract = i18n::output_contract(built.graph, key, memo);
      PyRef value;
      // A failing contract is stored as its code instead of ending the call, so the outputs after
      // it are still listed. On success the first star opens the expected and the second the
      // pointer in it.
      if (contract) {
        std::vector<PyRef> entries;
        for (const auto& [name, type] : **contract) {
          std::vector<PyRef> pair;
          pair.push_back(TOLVO_TRY(to_py(name)));
          pair.push_back(TOLVO_TRY(to_py(type)));
          entries.push_back(TOLVO_TRY(make_tuple(std::move(pair))));
        }
        value = TOLVO_TRY(make_list(std::move(entries)));
      } else {
        value = TOLVO_TRY(to_py(contract.error().code));
      }
      std::vector<PyRef> item;
      item.push_back(TOLVO_TRY(to_py(i18n::output_name(key))));
      item.push_back(std::move(value));
      items.push_back(TOLVO_TRY(make_tuple(std::move(item))));
    }
    return make_list(std::move(items));
  });
}

PyObject* compile_artifact_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kCompileArtifact, args, nargs, kwnames));
    // The class object lives in the extension module; its instances have the
    // layout this module knows from the same declarations.
    const std::string_view type_name = Py_TYPE(a[0])->tp_name;
    // Only the end of the name is compared, so a module prefix does not matter:
    // "builtins.CatalogCompiler" passes. This must come before the borrow, which reads the object
    // as a CatalogCompilerRecord.
    if (!type_name.ends_with("CatalogCompiler")) return fail_type_error("compiler must be a CatalogCompiler");
    // The borrow is held in a local so that it lasts through the whole compile.
    auto compiler = TOLVO_TRY(SharedBorrow<CatalogCompilerRecord>::take(a[0]));
    const WrittenArtifact artifact = TOLVO_TRY(compile_artifact(*compiler, a[1]));
    return to_py(artifact.text);
  });
}

}  // namespace tolvo::py
