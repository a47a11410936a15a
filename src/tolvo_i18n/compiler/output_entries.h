// What the linker records of each public output: the facts worked out at
// its first link (interface, contract, owner and where the owner source
// defines it) and its manifest entries, one per active locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/manifest.h"
#include "tolvo_i18n/compiler/parameter_interface.h"

namespace tolvo::i18n {

/// What linking one output needs that does not depend on the locale:
/// worked out at the output's first link, in the order that link needs it,
/// then reused in every other locale.
struct OutputFacts {
  bool has_interface = false;
  /// Shared by the output's manifest entries: its owner and definition
  /// filled as they are found, its parameters from the memo once every
  /// locale is linked (`hand_over_parameters`).
  std::shared_ptr<const OutputRecord> record;
  bool has_slots = false;  // whether the contract names a Slot parameter, which translations must keep
  Contract* memo_contract = nullptr;  // the output's contract, as the memo holds it while linking
  const ParameterInterface* memo_interface = nullptr;  // and its interface
  std::string name;  // output name, which every record of the output points to
  std::optional<size_t> owner_source;  // the owner source, when the output's interface was worked out for it
  bool has_owner = false;
  const std::string* owner = nullptr;
  const std::string* owner_source_locale = nullptr;
  /// The output's name in the manifest's store, shared by its entries.
  std::string_view manifest_name;
};

/// The facts and manifest entries of the outputs a linker links, by output
/// index. The graph, the outputs and the memo must outlive it.
class OutputEntries {
 public:
  /// For `outputs` linked in `locales` active locales.
  OutputEntries(const CatalogGraph& graph, const std::vector<OutputKey>& outputs, size_t locales, InterfaceMemo& memo);

  OutputFacts& facts(size_t index) { return facts_[index]; }

  /// Works out, at output `index`'s first link, its interface (or its
  /// error), contract, owner and record.
  std::expected<void, I18nError> learn(size_t index, Manifest& manifest);
  /// Fills output `index`'s record with where its owner source defines it,
  /// or fails as `find_output_owner_source` does.
  std::expected<void, I18nError> find_owner_definition(size_t index, Manifest& manifest);

  /// Notes that the entries of active locale `locale` come next.
  void start_locale(std::string_view locale) {
    locales_in_order_ = locales_in_order_ && (last_locale_.data() == nullptr || last_locale_ < locale);
    last_locale_ = locale;
  }
  /// Adds the manifest entry of output `index` to `entries`: its own
  /// definition has the internal id `own_id` and filing number
  /// `own_filing`, comes from catalog `own_catalog` and lies in the bundle
  /// of `bundle_locale` (in the manifest's store).
  void add(size_t index, std::string_view own_id, uint32_t own_filing, size_t own_catalog, EntryText bundle_locale,
           Manifest& manifest, LocaleManifest& entries);

  /// Moves each linked output's interface and contract from the memo,
  /// which linking no longer reads, to the record its entries share.
  void hand_over_parameters();
  /// Gives the manifest the place of each entry's internal message among
  /// its bundle's messages, by the filing numbers of `message_of_filing`,
  /// when its entries lie in the order they were added: every locale's in
  /// name order, the locales in byte order.
  void hand_over_message_places(const std::vector<uint32_t>& message_of_filing, Manifest& manifest);

 private:
  const CatalogGraph& graph_;
  const std::vector<OutputKey>& outputs_;
  InterfaceMemo& memo_;
  std::vector<OutputFacts> facts_;  // by output index
  // By output index: the owner, definition, contract and interface of the
  // output, once its links have worked them out; kept alive by the manifest
  // entries that point into it.
  std::shared_ptr<OutputRecord[]> records_;
  // Whether the output names come in byte order, each after the one
  // before, as they do unless an id holds a byte that sorts before "."
  // (such as "-"): then each locale's entries are added in order as they
  // come.
  bool names_in_order_ = false;
  // Whether each locale linked came after the one before in byte order.
  bool locales_in_order_ = true;
  std::string_view last_locale_;
  // By entry, in the order added: the filing number of the entry's own
  // definition.
  std::vector<uint32_t> entry_filings_;
  // By catalog: its layer and path in the manifest's store, once an entry
  // selected it (a null path until then).
  std::vector<std::pair<EntryText, EntryText>> catalog_texts_;
};

}  // namespace tolvo::i18n
