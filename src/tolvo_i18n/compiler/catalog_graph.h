// The catalog graph of one compile: packages, the owners of public
// messages, every catalog with its parse, and the fallbacks; built once
// with the checks that need the whole project, then only read.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/definition_sites.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/param_declarations.h"
#include "tolvo_i18n/compiler/parsed_catalog.h"
#include "vesk_support/read_ahead.h"

namespace tolvo::i18n {

/// One catalog of a compile: its spec (with `message_id_ranges` filled) and
/// its parse, shared with the compiler's cache.
struct CheckedCatalog {
  CatalogSpec spec;
  std::shared_ptr<const ParsedCatalog> parsed;
};

/// One package as the request declares it.
struct PackageRecord {
  std::string name;
  std::string source_locale;
  std::vector<std::string> exports;  // as given: order and repetitions kept
};

/// One public output: a message's value (no attribute) or one attribute.
/// Ordered by message id, then the value before the attributes, then
/// attribute names, all byte-wise.
struct OutputKey {
  std::string message_id;
  std::optional<std::string> attribute;

  auto operator<=>(const OutputKey&) const = default;
  bool operator==(const OutputKey&) const = default;
};

/// Hash of an output key, for unordered containers.
struct OutputKeyHash {
  size_t operator()(const OutputKey& key) const {
    size_t hash = std::hash<std::string_view>()(key.message_id);
    if (key.attribute)
      hash ^= std::hash<std::string_view>()(*key.attribute) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash;
  }
};

/// "id" or "id.attribute".
std::string output_name(const OutputKey& key);

/// The graph of one compile. Catalogs are named by their index in
/// `catalogs`; the order (imported catalogs first, then authored ones in
/// catalog order) decides which of two duplicates is the earlier and the
/// winner of a full tie in `select_definition`.
struct CatalogGraph {
  std::vector<CheckedCatalog> catalogs;
  std::map<std::string, PackageRecord, std::less<>> packages;
  /// Message id -> the package that exports it.
  std::map<std::string, std::string, std::less<>> owners;
  FallbackMap fallbacks;  // free of cycles
  /// (package, locale) -> the indices of its catalogs in list order: what
  /// the definition lookups scan instead of the whole list.
  std::map<std::string, std::map<std::string, std::vector<size_t>, std::less<>>, std::less<>> by_package_locale;
  /// Locale -> the indices of its catalogs in list order.
  std::map<std::string, std::vector<size_t>, std::less<>> by_locale;
  /// The `@param` declarations the graph's checks read, kept for the passes
  /// after them: by catalog, by the number of the message's first pattern
  /// (`message_number`), 1 + the place in `declaration_store` of a message
  /// that declares parameters, 0 for one that declares none. A catalog
  /// whose patterns the parser did not number has no list.
  std::vector<std::vector<uint32_t>> declaration_slots;
  std::vector<ParamDeclarations> declaration_store;

  /// An owned message with its owner and owner source, worked out once by
  /// `build_catalog_graph` for its checks and the passes after it.
  struct OwnedMessage {
    std::string_view id;                 // views the key in `owners`
    const PackageRecord* package;        // the owner
    const std::vector<size_t>* sources;  // `catalogs_of` the owner in its source locale
    size_t source;                       // the owner source's catalog, `kNoSource` when it lacks the message
  };
  static constexpr size_t kNoSource = SIZE_MAX;
  /// Every key of `owners`, in the same order.
  std::vector<OwnedMessage> owned;
  /// The entry of `id` in `owned`, or null.
  const OwnedMessage* find_owned(std::string_view id) const;

  /// The catalogs of `package` in `locale`, in list order (none when absent).
  const std::vector<size_t>& catalogs_of(std::string_view package, std::string_view locale) const;
  /// The catalogs of `locale`, whatever their package, in list order.
  const std::vector<size_t>& catalogs_in(std::string_view locale) const;
  /// Calls `visit` with the index of each catalog of `indices` that defines
  /// message `id`, in list order. `indices` must be a list of this graph
  /// (`catalogs_of`, `catalogs_in`, an owned message's `sources`): a short
  /// one is looked up catalog by catalog, a long one in its
  /// `DefinitionSites`, made on first use.
  template <class Visit>
  void for_each_definition(const std::vector<size_t>& indices, std::string_view id, Visit&& visit) const {
    if (indices.size() <= DefinitionSites::kScannedCatalogs) {
      for (const size_t index : indices) {
        if (catalogs[index].parsed->has_message(id)) visit(index);
      }
      return;
    }
    for (const size_t index : definition_sites(indices).find(id)) visit(index);
  }
  /// The winner among the catalogs of `indices` (a list of this graph)
  /// that define `id`, as `select_definition` picks it.
  std::optional<size_t> pick_definition(const std::vector<size_t>& indices, std::string_view id) const;
  /// `select_definition` over the catalogs of `package` in `locale`.
  std::optional<size_t> select_definition(std::string_view message_id, std::string_view package,
                                          std::string_view locale) const;
  /// The record of the package that owns a message (an owner is always a
  /// declared package).
  const PackageRecord& owner_package(std::string_view owner) const;
  /// The `@param` declarations of `message`, a message of catalog
  /// `catalog`: those the graph's checks kept, or else parsed again into
  /// `room` (which the answer then points to), failing as
  /// `parse_param_declarations` does.
  std::expected<const ParamDeclarations*, I18nError> param_declarations(size_t catalog,
                                                                        const vesk::fluent::Message& message,
                                                                        ParamDeclarations& room) const;

 private:
  // The index of a long list of this graph's catalogs.
  const DefinitionSites& definition_sites(const std::vector<size_t>& indices) const {
    return definition_sites_.of(catalogs, indices);
  }
  mutable DefinitionSitesCache definition_sites_;
};

/// The number of the first pattern of `message` (its value, else its first
/// attribute), which no other message of its parse has; `kUnnumberedPattern`
/// when the parser did not number it.
uint32_t message_number(const vesk::fluent::Message& message);

/// Whether the definition in `candidate` replaces the one in `winner`, a
/// catalog earlier in the list: greater precedence, then greater layer, then
/// greater or equal path (byte-wise).
bool definition_replaces(const CatalogSpec& candidate, const CatalogSpec& winner);

/// The index of the winning definition of `message_id` among the catalogs of
/// `package` in `locale` that define it: the greatest by precedence, then
/// layer, then path (byte-wise), the later of two equal ones; none when no
/// such catalog defines it. A scan of the whole list.
std::optional<size_t> select_definition(const std::vector<CheckedCatalog>& catalogs, std::string_view message_id,
                                        std::string_view package, std::string_view locale);

/// Builds the graph from the request's `packages` and `fallbacks` and the
/// `catalogs` in list order (taken over), checking in this order: duplicate
/// packages, duplicate owners (explicit exports; a package without exports
/// owns the messages of its source-locale catalogs that no earlier package
/// owns), catalogs of unknown packages, fallback cycles, two definitions of
/// one message in one locale, layer and precedence, exported messages
/// missing from their owner's source locale, and `@param` declarations
/// anywhere but the owner source or an identical source-locale override.
/// Stops at the first error.
std::expected<CatalogGraph, I18nError> build_catalog_graph(const CompileRequest& request,
                                                           std::vector<CheckedCatalog> catalogs);

/// The `@param` declarations of one message that declares any.
struct DeclaredParams {
  uint32_t place;   // in the catalog's `messages`
  uint32_t number;  // message_number
  ParamDeclarations declarations;
};

/// What `read_catalog_declarations` found in one catalog.
struct CatalogDeclarations {
  std::vector<DeclaredParams> declared;  // in the catalog's comment order
  size_t fault_place = SIZE_MAX;  // of the first message in id order whose declarations fail
  std::optional<I18nError> fault;  // that failure
};

/// The declarations of every message of `catalog` into `out` (emptied
/// first): `build_catalog_graph`'s first step per catalog, on its own for
/// the benchmark line that compares it with and without reading the
/// messages ahead (`kReadAhead`; instantiated for both).
template <vesk::ReadAhead kReadAhead>
void read_catalog_declarations(const CheckedCatalog& catalog, CatalogDeclarations& out);

/// The catalog index of the owner source of `message_id`: the winning
/// definition among its owner's catalogs in the owner's source locale.
/// Fails with "I18N_UNKNOWN_PUBLIC_MESSAGE" when no package owns it and
/// "I18N_OWNER_SOURCE_MISSING" when the owner's source lacks it.
std::expected<size_t, I18nError> find_owner_source(const CatalogGraph& graph, std::string_view message_id);

/// Every public output of the graph, ordered and unique: for each owned
/// message (of `owned`), the value and attributes of every definition in
/// the owner's source-locale catalogs (all layers and precedences).
std::vector<OutputKey> collect_public_outputs(const CatalogGraph& graph);

}  // namespace tolvo::i18n
