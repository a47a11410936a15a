// The compile driver: one whole compile of a project from its request and
// the compiler's cache.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <memory>
#include <vector>

#include "tolvo_i18n/compiler/artifact_records.h"
#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/compiler_state.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/parsed_catalog.h"

namespace tolvo::i18n {

/// Brings the cache of `state` up to date for the authored `catalogs` of a
/// request and returns them with their parses, in catalog order (package,
/// locale, precedence, layer, path; stable). Two catalogs with the same cache
/// key are refused before the cache is touched ("I18N_DUPLICATE_CATALOG").
/// Cache entries no catalog names are evicted; each catalog whose cached
/// parse has the digest of its source is reused, every other one goes
/// through intake and replaces its entry. The four cache counters of
/// `stats` are counted. A failing intake ends the call with the evictions
/// and the catalogs before it kept. The second form takes the specs over
/// instead of copying them (sources included).
std::expected<std::vector<CheckedCatalog>, I18nError> load_authored_catalogs(CompilerState& state,
                                                                             const std::vector<CatalogSpec>& catalogs,
                                                                             CompileStats& stats);
std::expected<std::vector<CheckedCatalog>, I18nError> load_authored_catalogs(CompilerState& state,
                                                                             std::vector<CatalogSpec>&& catalogs,
                                                                             CompileStats& stats);

/// A compile up to its catalog graph: the result so far (counts, checked
/// registry, warnings), the graph, its public outputs and the active
/// locales sorted byte-wise without repeats.
struct CompileGraph {
  CompileResult result;
  CatalogGraph graph;
  std::vector<OutputKey> outputs;
  std::vector<std::string> active_locales;
};

/// The driver's steps up to the graph: the request checks and the catalogs
/// through the cache as `compile_catalog_graph` runs them, then the catalog
/// graph with its checks, the parameter-type warnings (the result's
/// diagnostics) and the public outputs.
std::expected<CompileGraph, I18nError> build_compile_graph(CompilerState& state, CompileRequest request);

/// Compiles `request` (taken over) with the cache of `state`, stopping at
/// the first error: schema version 1, a non-empty `active_locales`, link
/// units, every locale canonical (active locales unique), fallbacks naming
/// known locales without repeats, the format registry, then the authored
/// catalogs through the cache (`load_authored_catalogs`). Errors of the
/// request checks carry only code and message; intake errors are located
/// in their catalog. The cache changes only while the catalogs are loaded;
/// the graph and its checks follow (`build_compile_graph`), then the
/// linking of every public output in every active locale (`link_outputs`)
/// and the semantic revision.
std::expected<CompileResult, I18nError> compile_catalog_graph(CompilerState& state, CompileRequest request);

/// `compile_catalog_graph` without its last step: the result's `revision`
/// is left empty, for a caller that hashes the artifact as it writes it
/// (`write_revised_compile_result_json`) or only needs the compile's checks.
std::expected<CompileResult, I18nError> compile_catalog_graph_unrevised(CompilerState& state, CompileRequest request);

/// `compile_catalog_graph` with its artifact written to `out` as it goes:
/// the members before the source maps once the linker has joined the
/// bundles, the source maps straight after them as the linker works them
/// out, then the rest and the revision hashed from the written bytes
/// (`RevisedArtifactWriter`). The text appended to `out` is
/// `write_compile_result_json` of the compile's result; the result returned
/// is that result without its source maps, which only the text holds. On
/// failure `out` may hold part of a text.
std::expected<CompileResult, I18nError> compile_catalog_artifact(CompilerState& state, CompileRequest request,
                                                                 std::string& out);

}  // namespace tolvo::i18n
