// Compiled catalogs for tests, built from manifest rows and Fluent texts the
// way the artifact loader builds them: one bundle per bundle locale,
// isolation off, the locale's text added as its only resource. Rows may
// name bundles or messages that do not exist, which a verified artifact
// never does.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/compiled_catalog.h"

namespace tolvo::i18n::testing {

/// One manifest row: the output `key` of `locale`.
struct ManifestRow {
  std::string locale;
  std::string key;
  ManifestEntry entry;
};

struct CatalogFixture {
  std::vector<ManifestRow> rows;
  std::map<std::string, std::string> bundles;  // bundle locale -> compiled Fluent text
  FormatRegistrySpec formats;
};

/// A manifest entry served by `internal_id` of `bundle_locale`, with the
/// parameters and declared types of `contract` and fixed owner, layer and
/// path texts. Its texts live as long as the program.
ManifestEntry entry(std::string_view bundle_locale, std::string_view internal_id, StringMap contract = {});

/// The catalog of `fixture`. The Fluent texts must parse without errors.
std::shared_ptr<const CompiledCatalogState> build_catalog(const CatalogFixture& fixture);

}  // namespace tolvo::i18n::testing
