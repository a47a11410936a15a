// compiled_catalog: a fixed CompiledCatalog for the Python tests.
//
// Outputs of en-US are served by the bundle en, those of de by de:
//   greeting   Hello { $name }          contract {count: int, name: str}
//   greeting.title  Welcome
//   lines      One / Zwei é "q" \      (two lines)
//   missing    { $name } { $missing }   contract {name: str}
//   read       Read { SLOT($link) } today   contract {link: Slot}
//   menu.title Open { SLOT($link) }         contract {link: Slot}
// and date, time and date-time profiles "short", "medium", "long" (date-times
// without zone), "short-zone" and "long-zone"; and a format profile
// "default" of the number, percent, currency, list (and, wide), unit (long)
// and relative_time kinds.
#include "catalog_hooks.h"

#include <cstring>

#include "tolvo_core_py/call.h"
#include "tolvo_core_py/compiled_catalog_class.h"
#include "tolvo_core_py/convert.h"
#include "tolvo_core_py/entry.h"
#include "tolvo_core_py/i18n_error.h"
#include "tolvo_i18n/compiler/artifact_loader.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/record.h"
#include "tolvo_i18n/compiler/bundle_language.h"
#include "tolvo_i18n/compiler/locale_bundle.h"
#include "vesk_fluent/parser.h"

namespace tolvo::py {
namespace {

constexpr const char* kParams[] = {"cls", "formats_json"};
constexpr Signature kCatalog{"compiled_catalog", nullptr, kParams, 0, 1, {}};
constexpr const char* kLoadParams[] = {"cls", "artifact_json"};
constexpr Signature kLoad{"load_artifact", nullptr, kLoadParams, 0, 2, {}};

// `cls` when it is the extension module's CompiledCatalog class.
PyResult<PyTypeObject*> catalog_class(PyObject* cls) {
  if (!PyType_Check(cls)) return fail_type_error("expected a class");
  auto* type = reinterpret_cast<PyTypeObject*>(cls);
  const char* dot = std::strrchr(type->tp_name, '.');
  if (std::strcmp(dot != nullptr ? dot + 1 : type->tp_name, "CompiledCatalog") != 0 ||
      type->tp_basicsize != static_cast<Py_ssize_t>(sizeof(FrozenObject<CompiledCatalogRecord>))) {
    return fail_type_error("expected the class CompiledCatalog");
  }
  return type;
}

// Sets the output `key` of `locale` in `manifest`: served by `internal_id`
// of `bundle_locale`, with the declared types of `contract`.
void set_entry(i18n::Manifest& manifest, std::string_view locale, std::string_view key, std::string_view bundle_locale,
               std::string_view internal_id, i18n::StringMap contract = {}) {
  const std::string selected_path = "app/" + std::string(bundle_locale) + "/main.ftl";
  i18n::ManifestEntry e;
  i18n::OutputRecord& record = e.edit();
  record.owner = "app";
  record.owner_source_locale = "en";
  e.selected_layer = "base";
  e.selected_path = selected_path;
  e.bundle_locale = bundle_locale;
  e.internal_id = internal_id;
  e.edit_parameters().contract = std::move(contract);
  manifest.set(locale, key, e);
}

std::shared_ptr<i18n::CompiledCatalogState> fixed_catalog() {
  auto state = std::make_shared<i18n::CompiledCatalogState>();
  state->artifact_json = "{\"fixture\":true}";
  i18n::LoadedCatalog& loaded = state->loaded;
  loaded.revision = std::string(64, 'a');
  loaded.formats_revision = std::string(64, 'b');
  // Date, time and date-time profiles named after their length; date-time
  // "<length>-zone" names the zone at that length.
  const std::pair<const char*, i18n::FormatLength> lengths[] = {
      {"short", i18n::FormatLength::kShort}, {"medium", i18n::FormatLength::kMedium}, {"long", i18n::FormatLength::kLong}};
  for (const auto& [name, length] : lengths) {
    loaded.formats.date[name] = i18n::DateProfile{length, std::nullopt};
    loaded.formats.time[name] = i18n::TimeProfile{length, std::nullopt};
    loaded.formats.datetime[name] = i18n::DateTimeProfile{length, i18n::TimeZoneNameStyle::kNone, std::nullopt};
  }
  loaded.formats.datetime["short-zone"] =
      i18n::DateTimeProfile{i18n::FormatLength::kShort, i18n::TimeZoneNameStyle::kShort, std::nullopt};
  loaded.formats.datetime["long-zone"] =
      i18n::DateTimeProfile{i18n::FormatLength::kLong, i18n::TimeZoneNameStyle::kLong, std::nullopt};
  // One profile named "default" of each numeric kind.
  loaded.formats.number.emplace("default", i18n::NumberProfile{});
  loaded.formats.percent.emplace("default", i18n::PercentProfile{});
  loaded.formats.currency.emplace("default", i18n::EmptyProfile{});
  loaded.formats.list.emplace("default", i18n::ListProfile{});
  loaded.formats.unit.emplace("default", i18n::UnitProfile{});
  loaded.formats.relative_time.emplace("default", i18n::RelativeTimeProfile{});
  const i18n::StringMap greeting{{"count", "int"}, {"name", "str"}};
  set_entry(loaded.manifest, "en-US", "greeting", "en", "tolvo-greeting", greeting);
  set_entry(loaded.manifest, "en-US", "greeting.title", "en", "tolvo-greeting-title");
  set_entry(loaded.manifest, "en-US", "lines", "en", "tolvo-lines");
  set_entry(loaded.manifest, "en-US", "missing", "en", "tolvo-missing", {{"name", "str"}});
  set_entry(loaded.manifest, "en-US", "read", "en", "tolvo-read", {{"link", "Slot"}});
  set_entry(loaded.manifest, "en-US", "menu", "en", "tolvo-menu");
  set_entry(loaded.manifest, "en-US", "menu.title", "en", "tolvo-menu-title", {{"link", "Slot"}});
  set_entry(loaded.manifest, "de", "greeting", "de", "tolvo-greeting", greeting);
  loaded.manifest_index.build(loaded.manifest);
  const i18n::StringMap texts{
      {"en",
       "tolvo-greeting = Hello { $name }\ntolvo-greeting-title = Welcome\n"
       "tolvo-lines = One\n    Zwei é \"q\" \\\ntolvo-missing = { $name } { $missing }\n"
       "tolvo-read = Read { SLOT($link) } today\ntolvo-menu = Menu\ntolvo-menu-title = Open { SLOT($link) }\n"},
      {"de", "tolvo-greeting = Hallo { $name }\n"}};
  loaded.set_artifact_texts(texts);
  for (const auto& [locale, text] : loaded.artifacts) {
    vesk::fluent::FluentBundle bundle(*i18n::bundle_language_identifier(locale));
    bundle.set_use_isolating(false);
    if (!i18n::build_locale_bundle(bundle, *i18n::parse_locale_strict(locale), loaded.formats)) {
      vesk::stop("fixture bundle without plural rules");
    }
    bundle.add_resource(vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(std::string(text))));
    loaded.bundles.emplace(locale, std::move(bundle));
  }
  return state;
}

}  // namespace

PyObject* compiled_catalog(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kCatalog, args, nargs, kwnames));
    PyTypeObject* type = TOLVO_TRY(catalog_class(a[0]));
    if (a[1] == nullptr || a[1] == Py_None) return make_frozen_object(type, CompiledCatalogRecord(fixed_catalog()));
    // The fixed catalog with the caller's format registry in place of its own.
    std::string_view text = TOLVO_TRY(for_argument("formats_json", extract_str(a[1])));
    i18n::FormatRegistrySpec registry;
    auto read = vesk::json::read_whole(text, i18n::kRecordDepthLimit, [&](vesk::json::Reader& reader) {
      auto r = i18n::read_format_registry(reader);
      if (!r) return vesk::json::Result<void>(std::unexpected(std::move(r.error())));
      registry = std::move(*r);
      return vesk::json::Result<void>();
    });
    if (!read) return fail_value_error(read.error().message());
    auto validated = i18n::validate_format_profiles(std::move(registry));
    if (!validated) return std::unexpected(i18n_error_to_python(std::move(validated.error())));
    auto state = fixed_catalog();
    state->loaded.formats = std::move(validated->registry);
    state->loaded.formats_revision = std::move(validated->formats_revision);
    return make_frozen_object(type, CompiledCatalogRecord(std::move(state)));
  });
}

PyObject* load_artifact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyResult<PyRef> {
    auto a = TOLVO_TRY(read_args<2>(kLoad, args, nargs, kwnames));
    PyTypeObject* type = TOLVO_TRY(catalog_class(a[0]));
    std::string_view text = TOLVO_TRY(for_argument("artifact_json", extract_str(a[1])));
    auto loaded = i18n::load_compiled_artifact(text);
    if (!loaded) return std::unexpected(i18n_error_to_python(std::move(loaded.error())));
    auto state = std::make_shared<i18n::CompiledCatalogState>(
        i18n::CompiledCatalogState{std::string(text), std::move(*loaded)});
    return make_frozen_object(type, CompiledCatalogRecord(std::move(state)));
  });
}

}  // namespace tolvo::py
