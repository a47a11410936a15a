// Reference resolution: which locale serves a public output, and which
// catalog serves it and every output and private term it reaches there.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/output_references.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/reached_table.h"

namespace tolvo::i18n {

/// What serves one reached output: the catalog, the output's pattern there
/// (in that catalog's parse) with its number among the memo's patterns, and
/// the output's contract (in the memo).
struct ServedOutput {
  size_t catalog = 0;
  const vesk::fluent::Pattern* pattern = nullptr;
  uint32_t pattern_index = 0;
  const Contract* contract = nullptr;
};

struct ReachedOutputKey {
  const OutputKey& operator()(const std::pair<const OutputKey*, ServedOutput>& entry) const { return *entry.first; }
};
struct ReachedTermKey {
  const std::pair<size_t, std::string>& operator()(const std::pair<size_t, std::string>& entry) const { return entry; }
};
struct ReachedTermHash {
  size_t operator()(const std::pair<size_t, std::string>& term) const {
    return std::hash<std::string_view>()(term.second) ^ (term.first * 0x9e3779b97f4a7c15ULL);
  }
};

/// The resolution of one public output in one requested locale. Its tables
/// are sorted by key once the resolution completes (a returned resolution
/// iterates them in key order). They take their room from the resource it
/// is made with (the default resource unless a caller gives one), which
/// must outlive it. The output keys and contracts it points to live in the
/// memo that resolved it (or are the output the memo's caller is working
/// on): it must not outlive the memo either.
struct LocaleOutputs {
  LocaleOutputs() = default;
  explicit LocaleOutputs(std::pmr::memory_resource* resource) : outputs(resource), terms(resource) {}

  /// Empties it for another candidate or output, keeping its room.
  void clear() {
    locale.clear();
    outputs.clear();
    terms.clear();
  }

  std::string locale;  // the candidate that resolved completely: the bundle locale
  /// Every output reached -> what serves it.
  ReachedTable<std::pair<const OutputKey*, ServedOutput>, ReachedOutputKey, OutputKeyHash> outputs;
  /// Every private term reached: (catalog, term id).
  ReachedTable<std::pair<size_t, std::string>, ReachedTermKey, ReachedTermHash> terms;
};

/// The catalog recorded for `key`, or none.
std::optional<size_t> lookup_output_index(const LocaleOutputs& outputs, const OutputKey& key);

/// Appends to `list` the fallbacks of `locale`, depth first in list order,
/// each once (locales already in `list` are skipped). Walks on an explicit
/// stack: fallback chains may be as long as the locales of a request.
void fallback_closure(const CatalogGraph& graph, std::string_view locale, std::vector<std::string>& list);
/// The same, giving up (false, `list` then partial) once `list` would hold
/// more than `limit` locales.
bool bounded_fallback_closure(const CatalogGraph& graph, std::string_view locale, std::vector<std::string>& list,
                              size_t limit);

/// Resolves `key` for `requested`: the candidates are the requested locale,
/// its fallback closure and the owner's source locale; the first candidate
/// in which the output and everything it reaches is defined wins. Fails with
/// "I18N_UNKNOWN_PUBLIC_MESSAGE" ("unknown message " + id), the last
/// candidate's "I18N_CANDIDATE_INCOMPLETE" when none is complete, or at once
/// with any other error: cycles, depth, "I18N_TRANSLATION_VARIABLE_ADDED",
/// "I18N_UNSUPPORTED_TERM_VARIABLE", and errors of the output contracts.
std::expected<LocaleOutputs, I18nError> resolve_output_graph(const CatalogGraph& graph, std::string_view requested,
                                                             const OutputKey& key, InterfaceMemo& memo);
/// The same for an output whose owner is known to the caller, with the
/// source locale of that owner's package.
std::expected<LocaleOutputs, I18nError> resolve_owned_output_graph(const CatalogGraph& graph,
                                                                   std::string_view requested, const OutputKey& key,
                                                                   const std::string& source_locale,
                                                                   InterfaceMemo& memo);

/// The same into `outputs`, emptied first (its room kept: a caller that
/// resolves output after output reuses one), which on success holds the
/// resolution and on failure something partial. A candidate in which the
/// memo's caller resolved the output before (`InterfaceMemo::
/// resolved_before`) ends the resolution with that locale alone, its
/// outputs and terms empty.
std::expected<void, I18nError> resolve_owned_output_graph_into(const CatalogGraph& graph, std::string_view requested,
                                                               const OutputKey& key, const std::string& source_locale,
                                                               InterfaceMemo& memo, LocaleOutputs& outputs);

}  // namespace tolvo::i18n
