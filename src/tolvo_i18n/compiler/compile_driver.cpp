// The compile driver.
#include "tolvo_i18n/compiler/compile_driver.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <tuple>
#include <string>
#include <string_view>
#include <utility>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/check_canonical_locale.h"
#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/link_unit_import.h"
#include "tolvo_i18n/compiler/output_linking.h"
#include "tolvo_i18n/compiler/param_type_warnings.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

using LocaleSet = std::set<std::string, std::less<>>;

// Checks `locale` under `label` and adds it to the known locales.
std::expected<void, I18nError> add_known_locale(LocaleSet& known, const std::string& locale, std::string_view label) {
  TOLVO_TRY_VOID(check_canonical_locale(locale, label));
  known.insert(locale);
  return {};
}

// Every locale tag of the request, checked in request order (imported
// packages follow the request's, imported catalogs the authored ones);
// returns the known locales.
std::expected<LocaleSet, I18nError> check_locales(const CompileRequest& request,
                                                  const std::vector<CheckedCatalog>& imported) {
  LocaleSet known;
  LocaleSet active;
  for (const std::string& locale : request.active_locales) {
    TOLVO_TRY_VOID(add_known_locale(known, locale, "active_locales"));
    if (!active.insert(locale).second) {
      return std::unexpected(I18nError("I18N_ACTIVE_LOCALE_DUPLICATE",
                                       "active locale " + vesk::bounded_quote(locale) + " is declared more than once"));
    }
  }
  for (const PackageSpec& package : request.packages) {
    const std::string label = "package " + vesk::bounded_quote(package.name) + " source_locale";
    TOLVO_TRY_VOID(add_known_locale(known, package.source_locale, label));
  }
  for (const CatalogSpec& catalog : request.catalogs) {
    TOLVO_TRY_VOID(add_known_locale(known, catalog.locale, "catalog " + vesk::bounded_quote(catalog.path) + " locale"));
  }
  for (const CheckedCatalog& catalog : imported) {
    TOLVO_TRY_VOID(
        add_known_locale(known, catalog.spec.locale, "catalog " + vesk::bounded_quote(catalog.spec.path) + " locale"));
  }
  return known;
}

I18nError unknown_fallback_locale(const std::string& locale) {
  return I18nError("I18N_FALLBACK_UNKNOWN_LOCALE",
                   "fallback graph names undeclared locale " + vesk::bounded_quote(locale));
}

// Every fallback key and target must be canonical and known; a target may
// not repeat under one key. Cycles are the graph's business.
std::expected<void, I18nError> check_fallbacks(const FallbackMap& fallbacks, const LocaleSet& known) {
  for (const auto& [key, targets] : fallbacks) {
    TOLVO_TRY_VOID(check_canonical_locale(key, "fallback locale"));
    if (!known.contains(key)) return std::unexpected(unknown_fallback_locale(key));
    const std::string label = "fallbacks[" + vesk::bounded_quote(key) + "]";
    LocaleSet seen;
    for (const std::string& target : targets) {
      TOLVO_TRY_VOID(check_canonical_locale(target, label));
      if (!known.contains(target)) return std::unexpected(unknown_fallback_locale(target));
      if (!seen.insert(target).second) {
        return std::unexpected(I18nError("I18N_FALLBACK_DUPLICATE", "fallback " + vesk::bounded_quote(target) +
                                                                        " is repeated for " +
                                                                        vesk::bounded_quote(key)));
      }
    }
  }
  return {};
}

std::unexpected<I18nError> fail(I18nError error) { return std::unexpected(std::move(error)); }

// Room made per source-map entry of an artifact: generous (entries of
// real projects take about 330 bytes), since capacity never written is
// never touched.
constexpr size_t kSourceMapEntryBytes = 512;

}  // namespace

std::expected<std::vector<CheckedCatalog>, I18nError> load_authored_catalogs(CompilerState& state,
                                                                             const std::vector<CatalogSpec>& catalogs,
                                                                             CompileStats& stats) {
  return load_authored_catalogs(state, clone_catalog_specs(catalogs), stats);
}

std::expected<std::vector<CheckedCatalog>, I18nError> load_authored_catalogs(CompilerState& state,
                                                                             std::vector<CatalogSpec>&& catalogs,
                                                                             CompileStats& stats) {
  // The cache key of each catalog, in request order, and a table of them
  // that finds the first repeated one and the cache entries to keep.
  std::vector<std::string> keys;
  keys.reserve(catalogs.size());  // the table views the keys where they are
  FlatKeyTable<MessageIdKey, uint32_t, MessageIdHash> known;
  known.reserve(catalogs.size());
  for (const CatalogSpec& catalog : catalogs) {
    keys.push_back(catalog_cache_key(catalog));
    if (!known.try_emplace(MessageIdKey(keys.back()), 0).second) {
      return std::unexpected(I18nError(
          "I18N_DUPLICATE_CATALOG",
          "catalog " + vesk::bounded_quote(catalog.path) + " is declared more than once for package " +
              vesk::bounded_quote(catalog.package) + ", layer " + vesk::bounded_quote(catalog.layer) + ", precedence " +
              std::to_string(catalog.precedence) + ", locale " + vesk::bounded_quote(catalog.locale)));
    }
  }
  for (auto it = state.catalogs.begin(); it != state.catalogs.end();) {
    if (known.find(MessageIdKey(it->first)) != nullptr) {
      ++it;
    } else {
      it = state.catalogs.erase(it);
      ++stats.evicted_catalogs;
    }
  }

  // The catalog order, sorted as places into the list so that each spec
  // moves once, into its place in the order.
  std::vector<uint32_t> order(catalogs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a_place, uint32_t b_place) {
    const CatalogSpec& a = catalogs[a_place];
    const CatalogSpec& b = catalogs[b_place];
    return std::tie(a.package, a.locale, a.precedence, a.layer, a.path) <
           std::tie(b.package, b.locale, b.precedence, b.layer, b.path);
  });
  std::vector<CheckedCatalog> authored;
  authored.reserve(order.size());
  for (const uint32_t place : order) {
    CatalogSpec& catalog = catalogs[place];
    std::string key = std::move(keys[place]);
    const auto cached = state.catalogs.find(key);
    std::shared_ptr<const ParsedCatalog> parsed;
    // A cached catalog is used when its source has the digest of this one;
    // the test compares the two texts, which costs less than a digest.
    if (cached != state.catalogs.end() && cached->second->digest.is_digest_of(catalog.source)) {
      parsed = cached->second;
      ++stats.reused_catalogs;
    } else {
      if (cached != state.catalogs.end()) ++stats.invalidated_catalogs;
      auto intake = intake_authored_catalog(catalog);
      if (!intake) return std::unexpected(std::move(intake.error()));
      parsed = std::make_shared<const ParsedCatalog>(std::move(*intake));
      ++stats.parsed_catalogs;
      state.catalogs.insert_or_assign(std::move(key), parsed);
    }
    catalog.message_id_ranges = MessageIdRanges::of_catalog(parsed);
    authored.push_back(CheckedCatalog{std::move(catalog), std::move(parsed)});
  }
  return authored;
}

std::expected<CompileGraph, I18nError> build_compile_graph(CompilerState& state, CompileRequest request) {
  if (request.schema_version != 1) {
    return fail(I18nError("I18N_SCHEMA_VERSION",
                          "expected schema_version 1, got " + std::to_string(request.schema_version)));
  }
  if (request.active_locales.empty()) {
    return fail(I18nError("I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty"));
  }
  // Imported catalogs come first in the catalog list; they never touch the
  // cache or the counters.
  std::vector<CheckedCatalog> catalogs;
  if (auto imported = import_link_units(std::move(request.link_units), request.packages, catalogs); !imported)
    return fail(std::move(imported.error()));

  auto known = check_locales(request, catalogs);
  if (!known) return fail(std::move(known.error()));
  if (auto checked = check_fallbacks(request.fallbacks, *known); !checked) return fail(std::move(checked.error()));

  auto validated = validate_format_profiles(clone_format_registry(request.formats));
  if (!validated) return fail(std::move(validated.error()));

  CompileGraph built;
  built.result.formats = std::move(validated->registry);
  built.result.formats_revision = std::move(validated->formats_revision);
  // The graph reads only the request's packages and fallbacks: the catalogs
  // (their sources above all) move into it as they are.
  auto authored = load_authored_catalogs(state, std::move(request.catalogs), built.result.stats);
  if (!authored) return fail(std::move(authored.error()));
  catalogs.reserve(catalogs.size() + authored->size());
  std::move(authored->begin(), authored->end(), std::back_inserter(catalogs));

  auto graph = build_catalog_graph(request, std::move(catalogs));
  if (!graph) return fail(std::move(graph.error()));
  built.graph = std::move(*graph);
  auto warnings = check_missing_param_types(built.graph);
  if (!warnings) return fail(std::move(warnings.error()));
  built.result.diagnostics = std::move(*warnings);
  built.outputs = collect_public_outputs(built.graph);
  built.active_locales = std::move(request.active_locales);
  std::sort(built.active_locales.begin(), built.active_locales.end());
  built.active_locales.erase(std::unique(built.active_locales.begin(), built.active_locales.end()),
                             built.active_locales.end());
  return built;
}

std::expected<CompileResult, I18nError> compile_catalog_graph_unrevised(CompilerState& state, CompileRequest request) {
  auto built = build_compile_graph(state, std::move(request));
  if (!built) return std::unexpected(std::move(built.error()));
  auto linked = link_outputs(built->graph, built->outputs, built->active_locales, built->result.formats);
  if (!linked) return fail(std::move(linked.error()));
  CompileResult& result = built->result;
  result.artifacts = std::move(linked->artifacts);
  result.manifest = std::move(linked->manifest);
  result.source_maps_json = std::move(linked->source_maps_json);
  result.stats.linked_outputs = linked->linked_outputs;
  return std::move(result);
}

std::expected<CompileResult, I18nError> compile_catalog_artifact(CompilerState& state, CompileRequest request,
                                                                 std::string& out) {
  auto built = build_compile_graph(state, std::move(request));
  if (!built) return std::unexpected(std::move(built.error()));
  CompileResult& result = built->result;
  RevisedArtifactWriter writer(out);
  // The linker's texts and manifest go over to the result before the head
  // is written. The texts are swapped: the linker still reads them through
  // pointers, which a swap leaves valid. The manifest, finished, is not
  // read again.
  auto linked = link_outputs(built->graph, built->outputs, built->active_locales, result.formats,
                             [&](LinkedProject& project, size_t entries) -> std::string& {
                               result.artifacts.swap(project.artifacts);
                               result.manifest = std::move(project.manifest);
                               writer.write_head(result, kSourceMapEntryBytes * entries);
                               return out;
                             },
                             [&] { writer.source_map_written(); });
  if (!linked) return fail(std::move(linked.error()));
  result.stats.linked_outputs = linked->linked_outputs;
  writer.finish(result);
  return std::move(result);
}

std::expected<CompileResult, I18nError> compile_catalog_graph(CompilerState& state, CompileRequest request) {
  auto result = compile_catalog_graph_unrevised(state, std::move(request));
  if (result) result->revision = artifact_revision(*result);
  return result;
}

}  // namespace tolvo::i18n
