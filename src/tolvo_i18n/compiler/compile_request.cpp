// Reading compile requests.
#include "tolvo_i18n/compiler/compile_request.h"

#include <array>

#include "tolvo_i18n/compiler/json_fields.h"
#include "vesk_json/record.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {

namespace json = vesk::json;

namespace {

// Each list is read in full before it is stored, and `insert_or_assign` replaces what an earlier
// use of the key left: {"de":["en"],"de":["fr"]} yields de -> [fr], not both lists joined.
json::Result<FallbackMap> read_fallbacks(json::Reader& reader) {
  FallbackMap out;
  TOLVO_TRY_VOID(json::read_map(reader, [&](std::string&& locale) -> json::Result<void> {
    out.insert_or_assign(std::move(locale), TOLVO_TRY(read_json_strings(reader)));
    return {};
  }));
  return out;
}

// The callback's index is a field's position in `kFields`, so the table and the switch must change
// together. `exports` is marked optional with `false`; when it is absent its case never runs and
// the list stays empty.
json::Result<PackageSpec> read_package_spec(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"name"}, {"source_locale"}, {"exports", false}};
  PackageSpec package;
  TOLVO_TRY_VOID(json::read_record(reader, {"PackageSpec", kFields}, [&](size_t index) -> json::Result<void> {
    switch (index) {
      case 0: package.name = TOLVO_TRY(reader.read_string()); break;
      case 1: package.source_locale = TOLVO_TRY(reader.read_string()); break;
      default: package.exports = TOLVO_TRY(read_json_strings(reader)); break;
    }
    return {};
  }));
  return package;
}

json::Result<CatalogSpec> read_catalog_spec(json::Reader& reader) {
  // `message_id_ranges` has no entry here, so a catalog leaves this reader with that pointer null.
  static constexpr json::Field kFields[] = {{"path"},   {"package"}, {"layer"},
                                            {"precedence"}, {"locale"}, {"source"},
                                            {"missing_param_type", false}};
  CatalogSpec catalog;
  TOLVO_TRY_VOID(json::read_record(reader, {"CatalogSpec", kFields}, [&](size_t index) -> json::Result<void> {
    switch (index) {
      case 0: catalog.path = TOLVO_TRY(reader.read_string()); break;
      case 1: catalog.package = TOLVO_TRY(reader.read_string()); break;
      case 2: catalog.layer = TOLVO_TRY(reader.read_string()); break;
      // Precedence is signed, so -1 is as acceptable as 1; a number outside 32 bits fails the
      // read.
      case 3: catalog.precedence = TOLVO_TRY(reader.read_i32()); break;
      case 4: catalog.locale = TOLVO_TRY(reader.read_string()); break;
      case 5: catalog.source = TOLVO_TRY(reader.read_string()); break;
      // Runs only when the key is given; otherwise the member keeps its initial `kWarning`.
      default: catalog.missing_param_type = TOLVO_TRY(read_missing_param_type(reader)); break;
    }
    return {};
  }));
  return catalog;
}

// The artifact arrives as a JSON string holding JSON text. It is only unescaped here, so malformed
// text inside it does not fail this read.
json::Result<LinkUnitInput> read_link_unit_input(json::Reader& reader) {
  static constexpr json::Field kFields[] = {{"artifact_json"}, {"layer"}, {"precedence"}};
  LinkUnitInput unit;
  TOLVO_TRY_VOID(json::read_record(reader, {"LinkUnitInput", kFields}, [&](size_t index) -> json::Result<void> {
    switch (index) {
      case 0: unit.artifact_json = TOLVO_TRY(reader.read_string()); break;
      case 1: unit.layer = TOLVO_TRY(reader.read_string()); break;
      default: unit.precedence = TOLVO_TRY(reader.read_i32()); break;
    }
    return {};
  }));
  return unit;
}

// `T` is deduced from the function pointer, so `read_one` must be a plain function, not a lambda.
// The first element that fails ends the read, and the elements gathered before it are dropped.
template <class T>
json::Result<std::vector<T>> read_records(json::Reader& reader, json::Result<T> (*read_one)(json::Reader&)) {
  std::vector<T> out;
  TOLVO_TRY_VOID(json::read_sequence(reader, [&]() -> json::Result<void> {
    out.push_back(TOLVO_TRY(read_one(reader)));
    return {};
  }));
  return out;
}

}  // namespace

json::Result<MissingParamType> read_missing_param_type(json::Reader& reader) {
  // The position of a name becomes the enumerator's value through the cast below, so this order
  // must match `MissingParamType`: "error" is at index 2, which is `kError`.
  static constexpr std::array<std::string_view, 3> kVariants = {"ignore", "warning", "error"};
  const size_t index = TOLVO_TRY(json::read_unit_variant(reader, "MissingParamType", kVariants));
  return static_cast<MissingParamType>(index);
}

json::Result<std::vector<PackageSpec>> read_package_specs(json::Reader& reader) {
  return read_records(reader, read_package_spec);
}

// The record is filled member by member in the order the text gives them, but a caller sees it
// only if the whole text reads well. Absent optional keys leave empty fallbacks, link units and
// formats.
json::Result<CompileRequest> read_compile_request(std::string_view text) {
  static constexpr json::Field kFields[] = {{"schema_version"}, {"active_locales"}, {"fallbacks", false},
                                            {"packages"},       {"catalogs"},       {"link_units", false},
                                            {"formats", false}};
  CompileRequest request;
  TOLVO_TRY_VOID(json::read_whole(text, kRequestDepthLimit, [&](json::Reader& reader) -> json::Result<void> {
    return json::read_record(reader, {"CompileRequest", kFields}, [&](size_t index) -> json::Result<void> {
      switch (index) {
        // Any unsigned 32-bit number is accepted, so a request with version 2 still reads
        // successfully here.
        case 0: request.schema_version = TOLVO_TRY(read_json_u32(reader)); break;
        case 1: request.active_locales = TOLVO_TRY(read_json_strings(reader)); break;
        case 2: request.fallbacks = TOLVO_TRY(read_fallbacks(reader)); break;
        case 3: request.packages = TOLVO_TRY(read_package_specs(reader)); break;
        case 4: request.catalogs = TOLVO_TRY(read_records(reader, read_catalog_spec)); break;
        case 5: request.link_units = TOLVO_TRY(read_records(reader, read_link_unit_input)); break;
        default: request.formats = TOLVO_TRY(read_format_registry(reader)); break;
      }
      return {};
    });
  }));
  return request;
}

// The vector's copy duplicates the strings, sources included, while each `message_id_ranges`
// pointer is copied as a pointer: original and clone share one read-only set of ranges.
std::vector<CatalogSpec> clone_catalog_specs(const std::vector<CatalogSpec>& catalogs) { return catalogs; }

}  // namespace tolvo::i18n
