// One compile of a CatalogCompiler's project: the request read, the driver
// run under the compiler's lock, the artifact written.
#include <string>
#include <utility>

#include "tolvo_core_py/catalog_compiler.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/link_unit_build.h"

namespace tolvo::py {
namespace {

using i18n::I18nError;

std::unexpected<Failure> raise(I18nError error) { return std::unexpected(i18n_error_to_python(std::move(error))); }

}  // namespace

PyResult<i18n::CompileRequest> read_compile_request_arg(PyObject* request_json) {
  std::string_view text = TOLVO_TRY(for_argument("request_json", extract_str(request_json)));
  auto request = i18n::read_compile_request(text);
  if (!request) return raise(I18nError("I18N_REQUEST_JSON", request.error().message()));
  return std::move(*request);
}

PyResult<WrittenArtifact> compile_artifact(const CatalogCompilerRecord& compiler, PyObject* request_json) {
  i18n::CompileRequest request = TOLVO_TRY(read_compile_request_arg(request_json));
  std::expected<i18n::CompileResult, I18nError> result;
  std::string artifact;
  {
    auto lock = compiler->lock();
    if (!lock) return raise(std::move(lock.error()));
    result = i18n::compile_catalog_artifact(lock->state(), std::move(request), artifact);
  }
  if (!result) return raise(std::move(result.error()));
  return WrittenArtifact{std::move(artifact), std::move(*result)};
}

PyResult<std::string> link_unit_text(const CatalogCompilerRecord& compiler, PyObject* request_json) {
  i18n::CompileRequest request = TOLVO_TRY(read_compile_request_arg(request_json));
  // Before the lock, so that a nested request never reports a poisoned one.
  if (!request.link_units.empty()) {
    return raise(I18nError("I18N_LINK_UNIT_NESTED", "a package link unit must be compiled directly from authored catalogs"));
  }
  // The lock is released before any failure is raised.
  auto text = [&]() -> std::expected<std::string, I18nError> {
    auto lock = compiler->lock();
    if (!lock) return std::unexpected(std::move(lock.error()));
    // The driver gets its own copy; the request as read stays here for the
    // unit. Only the cache update and the checks of the compile matter.
    i18n::CompileRequest own{request.schema_version,
                             request.active_locales,
                             request.fallbacks,
                             request.packages,
                             i18n::clone_catalog_specs(request.catalogs),
                             {},
                             i18n::clone_format_registry(request.formats)};
    if (auto compiled = i18n::compile_catalog_graph_unrevised(lock->state(), std::move(own)); !compiled)
      return std::unexpected(std::move(compiled.error()));
    i18n::sort_catalogs_by_key(request.catalogs);
    auto linked = i18n::collect_link_unit_catalogs(lock->state(), std::move(request.catalogs));
    if (!linked) return std::unexpected(std::move(linked.error()));
    return i18n::write_link_unit_text(std::move(request.packages), std::move(*linked));
  }();
  if (!text) return raise(std::move(text.error()));
  return std::move(*text);
}

}  // namespace tolvo::py