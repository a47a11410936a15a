// The state of a compiled catalog: the artifact text it was loaded from and
// the loaded, verified catalog. Filled by the artifact loader, immutable
// after that and shared by pointer with the Python object that holds it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tolvo_i18n/compiler/artifact_records.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "vesk_fluent/bundle.h"

namespace tolvo::i18n {

/// The run-time state behind an artifact. All maps order their keys by
/// bytes and are looked up by exact bytes.
struct LoadedCatalog {
  std::string revision;         // the artifact's verified semantic revision
  std::string bundle_locales;   // the bundle locales in byte order, joined by LF
  std::string formats_revision;
  FormatRegistrySpec formats;
  /// locale -> output name (message id, or id "." attribute) -> entry
  std::map<std::string, std::map<std::string, ManifestEntry, std::less<>>, std::less<>> manifest;
  /// bundle locale -> compiled Fluent text
  std::map<std::string, std::string, std::less<>> artifacts;
  /// bundle locale -> its bundle (isolation off, the compiled text added)
  std::map<std::string, vesk::fluent::FluentBundle, std::less<>> bundles;
  /// the `artifacts` texts in key order, joined by one LF
  std::string compiled_text;
};

/// What a CompiledCatalog holds: the artifact JSON it was loaded from, then
/// the loaded catalog.
struct CompiledCatalogState {
  std::string artifact_json;
  LoadedCatalog loaded;
};

}  // namespace tolvo::i18n
