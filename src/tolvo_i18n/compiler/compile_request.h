// The compile request: what Python hands to CatalogCompiler.compile and
// compile_link_unit, and its strict reader.
//
// The reader looks at shape only (keys, JSON types, integer ranges); what
// the values mean is checked by the compile driver.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/parsed_catalog.h"
#include "vesk_json/reader.h"

namespace tolvo::i18n {

/// How the compiler treats a message parameter without a declared type.
enum class MissingParamType : uint8_t { kIgnore = 0, kWarning = 1, kError = 2 };

/// One package of a request or of a link unit.
struct PackageSpec {
  std::string name;           // what catalogs name in `package`
  std::string source_locale;  // the locale of the package's own source catalogs
  std::vector<std::string> exports;  // exported message ids; empty when absent

  bool operator==(const PackageSpec&) const = default;
};

/// One authored Fluent catalog.
struct CatalogSpec {
  std::string path;
  std::string package;
  std::string layer;
  int32_t precedence = 0;
  std::string locale;
  std::string source;  // the Fluent source
  MissingParamType missing_param_type = MissingParamType::kWarning;
  /// Message id, or "-" and a term id -> range of its identifier in
  /// `source`. Never read from JSON: the compiler fills it once the catalog
  /// is parsed, shared with the parse it was built from; null before.
  std::shared_ptr<const MessageIdRanges> message_id_ranges;

  bool operator==(const CatalogSpec&) const = default;
};

/// One link unit to import.
struct LinkUnitInput {
  std::string artifact_json;  // the complete JSON text of a link unit
  std::string layer;          // layer its catalogs are placed in
  int32_t precedence = 0;     // precedence of those catalogs

  bool operator==(const LinkUnitInput&) const = default;
};

/// Locale -> fallback locales, in byte-wise order of the locales.
using FallbackMap = std::map<std::string, std::vector<std::string>, std::less<>>;

/// A whole compile request. Owns everything it holds.
struct CompileRequest {
  uint32_t schema_version = 0;
  std::vector<std::string> active_locales;  // in the given order
  FallbackMap fallbacks;                    // a key given twice keeps its later list
  std::vector<PackageSpec> packages;
  std::vector<CatalogSpec> catalogs;
  std::vector<LinkUnitInput> link_units;
  FormatRegistrySpec formats;  // the empty registry when absent

  bool operator==(const CompileRequest&) const = default;
};

/// Reads `text` as one compile request: an object with the seven keys in
/// any order or an array of their values in declared order, then only white
/// space. No key accepts null; unknown and repeated keys are refused. The
/// error's message is the reader's text with its position, for example
/// "missing field `catalogs` at line 1 column 60".
vesk::json::Result<CompileRequest> read_compile_request(std::string_view text);

/// Reads a JSON array of `PackageSpec` records at the reader's position
/// (requests and link units).
vesk::json::Result<std::vector<PackageSpec>> read_package_specs(vesk::json::Reader& reader);

/// Reads a `missing_param_type` value: "ignore", "warning" or "error", or an
/// object naming one of them with the value null.
vesk::json::Result<MissingParamType> read_missing_param_type(vesk::json::Reader& reader);

/// A deep copy of `catalogs`, `message_id_ranges` included.
std::vector<CatalogSpec> clone_catalog_specs(const std::vector<CatalogSpec>& catalogs);

}  // namespace tolvo::i18n
