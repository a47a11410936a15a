// The link-unit test entries of _tolvo_test_hooks.
#include "link_unit_hooks.h"

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/fluent_tree_json.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/link_unit.h"
#include "vesk_json/record.h"

namespace tolvo::py {
namespace {

namespace json = vesk::json;

// Takes catalog sources and compile requests through intake and shows the results as JSON text or
// tuples. The entries that write JSON have partners that read such text and write it again, so a
// test can compare both texts and find what the reader or the writer loses. A single source always
// enters through intake_main; a request's catalogs are taken in one by one and gathered into a
// link unit, whose revision is computed last. A refused text is a ValueError, an intake error goes
// through the converter.
constexpr const char* kSourceParam[] = {"source"};
constexpr const char* kTextParam[] = {"text"};
constexpr const char* kRequestParam[] = {"request_json"};
constexpr Signature kParsedCatalog{"parsed_catalog_json", nullptr, kSourceParam, 0, 1, {}};
constexpr Signature kMessageIdRanges{"message_id_ranges", nullptr, kSourceParam, 0, 1, {}};
constexpr Signature kRereadParsedCatalog{"reread_parsed_catalog_json", nullptr, kTextParam, 0, 1, {}};
constexpr Signature kLinkUnit{"link_unit_json", nullptr, kRequestParam, 0, 1, {}};
constexpr Signature kRereadLinkUnit{"reread_link_unit_json", nullptr, kTextParam, 0, 1, {}};

// The intake of `source` as the authored catalog main.ftl; its error raised
// through the converter.
PyResult<i18n::ParsedCatalog> intake_main(std::string_view source) {
  // Only path and source are set; the other members of the spec keep their defaults, so the result
  // depends on the source alone.
  i18n::CatalogSpec spec;
  spec.path = "main.ftl";
  spec.source = std::string(source);
  auto parsed = i18n::intake_authored_catalog(spec);
  if (!parsed) return std::unexpected(i18n_error_to_python(std::move(parsed.error())));
  return std::move(*parsed);
}

}  // namespace

PyObject* parsed_catalog_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kParsedCatalog, args, nargs, kwnames));
    std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    const i18n::ParsedCatalog parsed = TOLVO_TRY(intake_main(source));
    std::string out;
    i18n::write_parsed_catalog_json(parsed, out);
    return to_py(out);
  });
}

PyObject* message_id_ranges(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kMessageIdRanges, args, nargs, kwnames));
    std::string_view source = TOLVO_TRY(for_argument("source", extract_str(a[0])));
    const i18n::ParsedCatalog parsed = TOLVO_TRY(intake_main(source));
    std::vector<PyRef> items;
    // ranges is kept in a local because the loop walks what it points to, and each id and range
    // must stay valid until its tuple is made.
    const auto ranges = i18n::build_message_id_ranges(parsed);
    for (const auto& [id, range] : *ranges) {
      std::vector<PyRef> item;
      item.push_back(TOLVO_TRY(to_py(id)));
      item.push_back(TOLVO_TRY(to_py(range.start)));
      item.push_back(TOLVO_TRY(to_py(range.end)));
      items.push_back(TOLVO_TRY(make_tuple(std::move(item))));
    }
    return make_list(std::move(items));
  });
}

PyObject* reread_parsed_catalog_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kRereadParsedCatalog, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("text", extract_str(a[0])));
    i18n::ParsedCatalog catalog;
    // TOLVO_TRY inside the callback leaves the callback only, so a refusal comes back as the
    // result of read_whole. catalog is assigned there and may be used only after read has been
    // checked.
    auto read = json::read_whole(text, i18n::kRequestDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
      catalog = TOLVO_TRY(i18n::read_parsed_catalog(reader));
      return {};
    });
    if (!read) return fail_value_error(read.error().message());
    std::string out;
    i18n::write_parsed_catalog_json(catalog, out);
    return to_py(out);
  });
}

PyObject* link_unit_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kLinkUnit, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("request_json", extract_str(a[0])));
    auto request = i18n::read_compile_request(text);
    if (!request) return fail_value_error(request.error().message());
    i18n::LinkUnit unit;
    // A fixed text, so the JSON does not change with the version of the build.
    unit.compiler_version = "0.1.0";
    // The packages are moved out of the request, so from here on they must be read from unit, as
    // the revision below does.
    unit.packages = std::move(request->packages);
    for (i18n::CatalogSpec& spec : request->catalogs) {
      i18n::LinkCatalog catalog;
      // The members are copied rather than moved because intake still needs the whole spec further
      // down.
      catalog.path = spec.path;
      catalog.package = spec.package;
      catalog.locale = spec.locale;
      catalog.diagnostic_layout = i18n::diagnostic_layout(spec.source);
      catalog.missing_param_type = spec.missing_param_type;
      auto parsed = i18n::intake_authored_catalog(spec);
      // The first catalog that fails ends the call; no unit with only some of the catalogs is
      // written.
      if (!parsed) return std::unexpected(i18n_error_to_python(std::move(parsed.error())));
      catalog.parsed = std::move(*parsed);
      // The digest comes from catalog.parsed, since the local parsed has been moved from by now.
      catalog.source_digest = catalog.parsed.digest.hex();
      unit.catalogs.push_back(std::move(catalog));
    }
    // Must follow the loop and precede the writing: it is computed from all packages and catalogs,
    // and the writer puts out the unit as it then stands.
    unit.revision = i18n::link_unit_revision(unit.packages, unit.catalogs);
    std::string out;
    i18n::write_link_unit_json(unit, out);
    return to_py(out);
  });
}

PyObject* reread_link_unit_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<1>(kRereadLinkUnit, args, nargs, kwnames));
    std::string_view text = TOLVO_TRY(for_argument("text", extract_str(a[0])));
    // read_link_unit takes the text itself, so no reader callback or depth limit is given here.
    auto unit = i18n::read_link_unit(text);
    if (!unit) return fail_value_error(unit.error().message());
    std::string out;
    i18n::write_link_unit_json(*unit, out);
    return to_py(out);
  });
}

}  // namespace tolvo::py
