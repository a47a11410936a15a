// Output linking: every (active locale, public output) pair checked,
// resolved and lowered into the compiled text of its bundle locale, with
// its manifest entry and the source maps of everything emitted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_support/function_ref.h"

namespace tolvo::i18n {

/// What linking adds to a compile result.
struct LinkedProject {
  StringMap artifacts;  // bundle locale -> definitions joined in internal-id order
  Manifest manifest;    // one (possibly empty) map per active locale
  std::string source_maps_json;  // the sorted source maps, written as their JSON array
  uint64_t linked_outputs = 0;
};

/// Links `outputs` (the graph's public outputs, in order) in each of
/// `active_locales` (sorted byte-wise, unique): interface, resolution,
/// reference contracts and slots, then lowering of every output and private
/// term the resolution reaches, each definition filed once under its
/// internal id ("I18N_INTERNAL_ID_COLLISION" when one id would name two
/// texts), then the output's placeable limit ("I18N_REFERENCE_EXPANSION"
/// when every format would expand more placeables than the runtime allows,
/// `PlaceableCounts`) and its manifest entry. A source-map record is named by
/// the output whose pattern holds its construct, a private term's by each
/// output that reaches the term. After every locale: the format gate on
/// every source-map record in record order, duplicates dropped,
/// positions made absolute in the bundle texts, and the stable sort. Stops
/// at the first error.
std::expected<LinkedProject, I18nError> link_outputs(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                     const std::vector<std::string>& active_locales,
                                                     const FormatRegistrySpec& formats);

/// Where `link_outputs` writes the source maps' JSON array: called once,
/// after every record passed its checks and before the first entry is
/// written, with the project so far (its `artifacts` and `manifest`
/// complete) and the count of entries to come; returns the text the array
/// is appended to. The target may take the manifest and swap the artifacts
/// map away, but every text in it must stay where it is, unchanged, until
/// the link returns: the entries' positions are read from them.
using SourceMapsTarget = vesk::FunctionRef<std::string&(LinkedProject& project, size_t entries)>;

/// Called after each source-map entry is appended to the target's text, so
/// that the caller can take in the bytes while they are still in the cache.
using SourceMapWritten = vesk::FunctionRef<void()>;

/// `link_outputs` with the source maps appended to the text `target`
/// returns, for a caller that writes them straight into its artifact after
/// the members before them, `written` called after each entry; the
/// project's `source_maps_json` stays empty.
std::expected<LinkedProject, I18nError> link_outputs(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                     const std::vector<std::string>& active_locales,
                                                     const FormatRegistrySpec& formats, SourceMapsTarget target,
                                                     SourceMapWritten written);

}  // namespace tolvo::i18n
