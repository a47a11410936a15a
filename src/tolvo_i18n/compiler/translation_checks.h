// The checks of a selected translation against its output's contract: no
// parameter added or retyped through the outputs it references, and every
// required Slot kept on every path and placed where the runtime can splice
// it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/reference_resolution.h"

namespace tolvo::i18n {

/// Fails when an output reached by `output`'s resolution has a parameter
/// that `contract` (the contract of `output`) lacks
/// ("I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED") or types differently
/// ("I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT"), located at the reached
/// output's message in its selected catalog. Reads the contracts that
/// resolution noted in `outputs`.
std::expected<void, I18nError> check_reference_contracts(const CatalogGraph& graph, const OutputKey& output,
                                                         const LocaleOutputs& outputs, const Contract& contract);

/// Fails with "I18N_REQUIRED_SLOT_MISSING" for the first Slot parameter of
/// `contract` that some path through the selected translation of `output`
/// omits, after the placement errors of the slot analysis.
std::expected<void, I18nError> check_translation_slots(const CatalogGraph& graph, const OutputKey& output,
                                                       const LocaleOutputs& outputs, const Contract& contract);

/// Slot name -> how many times every path through a pattern places it;
/// counts saturate at the largest value instead of wrapping.
using SlotCounts = std::map<std::string, uint64_t, std::less<>>;

/// The name of the next parameter typed "Slot" from `at` on (advancing
/// `at` past it), or none at `end`.
std::optional<std::string_view> next_slot_parameter(Contract::const_iterator& at, Contract::const_iterator end);

/// The slot analysis of one call of `check_translation_slots`: the catalog
/// list, the resolution and the contract of the output checked, the stack
/// of outputs on the current path and the counts of the outputs done.
struct SlotAnalysis {
  const CatalogGraph& graph;
  const LocaleOutputs& outputs;
  const Contract& contract;
  ReferenceStack stack;
  std::map<OutputKey, SlotCounts> memo;
};

/// The guaranteed slot counts of output `key` as `analysis.outputs` serves
/// it. Fails with "I18N_SLOT_NESTED", "I18N_SLOT_FUNCTION",
/// "I18N_SLOT_SELECTOR" (located in the serving catalog, message id of the
/// output analysed), "I18N_REFERENCE_CYCLE" or "I18N_REFERENCE_DEPTH".
std::expected<SlotCounts, I18nError> public_slot_counts(SlotAnalysis& analysis, const OutputKey& key);
/// The counts of `pattern` of output `key`, held by catalog `catalog`.
std::expected<SlotCounts, I18nError> pattern_slot_counts(SlotAnalysis& analysis, const vesk::fluent::Pattern& pattern,
                                                         const OutputKey& key, size_t catalog);
/// The counts of one placeable's expression.
std::expected<SlotCounts, I18nError> expression_slot_counts(SlotAnalysis& analysis,
                                                            const vesk::fluent::Expression& expression,
                                                            const OutputKey& key, size_t catalog);

}  // namespace tolvo::i18n
