// The facts and manifest entries of the outputs being linked.
#include "tolvo_i18n/compiler/output_entries.h"

#include <algorithm>

#include "tolvo_i18n/compiler/output_references.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/translation_checks.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {

OutputEntries::OutputEntries(const CatalogGraph& graph, const std::vector<OutputKey>& outputs, size_t locales,
                             InterfaceMemo& memo)
    : graph_(graph), outputs_(outputs), memo_(memo), facts_(outputs.size()),
      records_(std::make_shared<OutputRecord[]>(outputs.size())), catalog_texts_(graph.catalogs.size()) {
  entry_filings_.reserve(outputs.size() * locales);
  for (size_t i = 0; i < outputs.size(); ++i) facts_[i].name = output_display_name(outputs[i]);
  names_in_order_ = std::adjacent_find(facts_.begin(), facts_.end(), [](const OutputFacts& a, const OutputFacts& b) {
                      return !(a.name < b.name);
                    }) == facts_.end();
}

std::expected<void, I18nError> OutputEntries::learn(size_t index, Manifest& manifest) {
  const OutputKey& output = outputs_[index];
  OutputFacts& facts = facts_[index];
  // The interface and contract stay in the memo while linking reads them,
  // and move to the manifest's parameters at the end.
  facts.memo_interface = TOLVO_TRY(memoised_output_interface(graph_, output, memo_, &facts.owner_source));
  Contract contract = interface_contract(*facts.memo_interface);
  facts.has_slots =
      std::any_of(contract.begin(), contract.end(), [](const auto& parameter) { return parameter.second == "Slot"; });
  // A resolution may have filed the output's contract already, the same.
  facts.memo_contract = &memo_.keep_contract(output, std::move(contract));
  // An element of the block every output's record shares: its entries'
  // copies all count on the block's one control block, which stays in
  // cache, instead of one of their own per output.
  OutputRecord& record = records_[index];
  facts.record = std::shared_ptr<const OutputRecord>(records_, &record);
  // The interface was found in the owner's source, so the owner exists.
  const CatalogGraph::OwnedMessage* owned = graph_.find_owned(output.message_id);
  if (owned == nullptr) vesk::stop("an output with an interface has no owner");
  facts.owner = &owned->package->name;
  facts.owner_source_locale = &owned->package->source_locale;
  facts.manifest_name = manifest.keep(facts.name);
  record.owner = manifest.intern(*facts.owner);
  record.owner_source_locale = manifest.intern(*facts.owner_source_locale);
  facts.has_interface = true;
  return {};
}

std::expected<void, I18nError> OutputEntries::find_owner_definition(size_t index, Manifest& manifest) {
  OutputFacts& facts = facts_[index];
  // Found with the interface unless an earlier output's interface worked
  // this one out on the way.
  const size_t source =
      facts.owner_source ? *facts.owner_source : TOLVO_TRY(find_output_owner_source(graph_, outputs_[index]));
  const CheckedCatalog& defining = graph_.catalogs[source];
  OutputRecord& record = records_[index];
  const SourceRange span = output_definition_span(*defining.parsed, outputs_[index]);
  // The memo's line index of the source, which the interfaces may have
  // built already for their declarations.
  const vesk::LineCol position = line_column(memo_.line_index(defining.spec), span.start);
  record.definition_path = manifest.intern(defining.spec.path);
  record.definition_start = span.start;
  record.definition_end = span.end;
  record.definition_line = position.line;
  record.definition_column = position.column;
  facts.has_owner = true;
  return {};
}

void OutputEntries::add(size_t index, std::string_view own_id, uint32_t own_filing, size_t own_catalog,
                        EntryText bundle_locale, Manifest& manifest, LocaleManifest& entries) {
  const OutputFacts& facts = facts_[index];
  auto& [selected_layer, selected_path] = catalog_texts_[own_catalog];
  if (selected_path.data() == nullptr) {
    const CatalogSpec& chosen = graph_.catalogs[own_catalog].spec;
    selected_layer = manifest.intern(chosen.layer);
    selected_path = manifest.intern(chosen.path);
    // An empty path keeps no text; a view of nothing still tells it is known.
    if (selected_path.data() == nullptr) selected_path = std::string_view("", 0);
  }
  ManifestEntry entry{bundle_locale, manifest.keep_internal_id(own_id), selected_layer, selected_path, facts.record};
  entry_filings_.push_back(own_filing);
  if (names_in_order_) {
    manifest.add_in_order(entries, facts.manifest_name, std::move(entry));
  } else {
    manifest.add(entries, facts.manifest_name, std::move(entry));
  }
}

void OutputEntries::hand_over_parameters() {
  size_t emptied = 0;  // entries of the memo's tables left empty
  for (size_t i = 0; i < facts_.size(); ++i) {
    if (!facts_[i].has_interface) continue;
    // The memo's own entry (its table is not const; only its lookups hand
    // out const views), which nothing reads any more.
    auto& interface = const_cast<ParameterInterface&>(*facts_[i].memo_interface);
    records_[i].parameters.interface = std::move(interface);
    records_[i].parameters.contract = std::move(*facts_[i].memo_contract);
    if (interface.empty() && facts_[i].memo_contract->empty()) ++emptied;
  }
  // Each output is linked once, so that these are as many entries of each
  // table: when they are all of them, the tables hold nothing more.
  if (emptied == memo_.interfaces.size() && emptied == memo_.contracts.size()) memo_.drop_emptied_tables();
}

void OutputEntries::hand_over_message_places(const std::vector<uint32_t>& message_of_filing, Manifest& manifest) {
  if (!names_in_order_ || !locales_in_order_) return;
  for (uint32_t& place : entry_filings_) place = message_of_filing[place];
  manifest.set_message_places(std::move(entry_filings_));
}

}  // namespace tolvo::i18n
