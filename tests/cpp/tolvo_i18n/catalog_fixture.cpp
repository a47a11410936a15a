// Compiled catalogs for tests.
#include "catalog_fixture.h"

#include "tolvo_i18n/compiler/locale_bundle.h"

#include <gtest/gtest.h>

#include "tolvo_i18n/compiler/bundle_language.h"
#include "tolvo_i18n/compiler/locale_bundle.h"
#include "vesk_fluent/parser.h"

namespace tolvo::i18n::testing {

ManifestEntry entry(std::string_view bundle_locale, std::string_view internal_id, StringMap contract) {
  // The entries' texts, for as long as the tests run.
  static TextStore texts;
  ManifestEntry e;
  OutputRecord& record = e.edit();
  record.owner = "app";
  record.owner_source_locale = "en";
  record.definition_path = "app/en/main.ftl";
  e.bundle_locale = texts.intern(bundle_locale);
  e.internal_id = texts.intern(internal_id);
  e.edit_parameters().contract = std::move(contract);
  e.selected_layer = "base";
  // The joined path is a temporary that ends with this statement; interning keeps its text in the
  // static store.
  e.selected_path = texts.intern("app/" + std::string(bundle_locale) + "/main.ftl");
  return e;
}

std::shared_ptr<const CompiledCatalogState> build_catalog(const CatalogFixture& fixture) {
  auto state = std::make_shared<CompiledCatalogState>();
  state->artifact_json = "{\"fixture\":true}";
  LoadedCatalog& loaded = state->loaded;
  loaded.revision = std::string(64, 'a');
  loaded.formats_revision = std::string(64, 'b');
  loaded.formats = clone_format_registry(fixture.formats);
  for (const ManifestRow& row : fixture.rows) loaded.manifest.set(row.locale, row.key, row.entry);
  // Built only after every row is set, since the index is derived from the manifest's contents.
  loaded.manifest_index.build(loaded.manifest);
  loaded.set_artifact_texts(fixture.bundles);
  for (const auto& [locale, text] : fixture.bundles) {

    // Failures in this loop are recorded without stopping, as the fatal ASSERT macros need a
    // function that returns void. A locale without a language identifier goes on as und, and the
    // test of parsed_locale below keeps an empty optional from being dereferenced.
    auto language = bundle_language_identifier(locale);
    EXPECT_TRUE(language.has_value()) << locale;
    vesk::fluent::FluentBundle bundle(language.value_or("und"));
    bundle.set_use_isolating(false);
    auto parsed_locale = parse_locale_strict(locale);
    EXPECT_TRUE(parsed_locale.has_value()) << locale;
    if (parsed_locale) {
      EXPECT_TRUE(build_locale_bundle(bundle, *parsed_locale, loaded.formats).has_value()) << locale;
    }
    vesk::fluent::ParseResult parsed = vesk::fluent::parse_resource(vesk::fluent::source_slice_from_str(text));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty error list.
    EXPECT_TRUE(parsed.errors.empty()) << locale << ": " << parsed.errors.front().text();
    EXPECT_TRUE(bundle.add_resource(parsed).empty()) << locale;
    // Moved in last, once the locale setup and the resource are in place; the local bundle must
    // not be used after this.
    loaded.bundles.emplace(locale, std::move(bundle));
  }
  return state;
}

}  // namespace tolvo::i18n::testing
