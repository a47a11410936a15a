// Which catalogs of a list define a message: a lookup in each catalog of
// the list, and for a long list (many catalogs of one locale) an index of
// the list's message ids made once, so that finding the definitions of
// every message costs the number of definitions instead of messages times
// catalogs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/parsed_catalog.h"

namespace tolvo::i18n {

struct CheckedCatalog;

/// The indices of the catalogs of `indices` (into `catalogs`, in list
/// order) that define message `id`, found by a lookup in each. The
/// reference for `DefinitionSites`.
std::vector<size_t> scan_definition_sites(const std::vector<CheckedCatalog>& catalogs,
                                          const std::vector<size_t>& indices, std::string_view id);

/// Message id -> the catalogs of one list that define it, in list order.
/// It views the ids of the catalogs' parses: they must outlive it. Flat:
/// an open-addressing array of places in the list of ids, each id with its
/// hash and its run of catalogs in one array of all the runs, so that a
/// list of many catalogs costs a few arrays rather than a node and a
/// vector per id.
class DefinitionSites {
 public:
  /// Lists up to this many catalogs are scanned rather than indexed.
  static constexpr size_t kScannedCatalogs = 8;

  DefinitionSites(const std::vector<CheckedCatalog>& catalogs, const std::vector<size_t>& indices);
  /// What `scan_definition_sites` answers for the list.
  std::span<const size_t> find(std::string_view id) const;

 private:
  struct Id {
    MessageIdKey key;  // an id of up to eight bytes is told apart without reading its text
    uint64_t hash;     // message_id_hash
    uint32_t first;    // of its run in `sites_`
    uint32_t count;
  };
  // The slot of `key` (whose hash is `hash`), or the free slot where it
  // would go.
  size_t slot_of(const MessageIdKey& key, uint64_t hash) const;

  struct Slot {
    uint32_t id = 0;    // 1 + a place in `ids_`, 0 when free
    uint32_t hash = 0;  // the high half of the id's hash, which tells most other ids apart
  };
  std::vector<Id> ids_;      // in the order first met
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::vector<size_t> sites_;   // the runs of the ids, each in list order
};

/// The `DefinitionSites` of lists of one graph's catalogs, by list, each
/// made when first asked for. A copy starts empty: a copied graph's lists
/// are its own.
class DefinitionSitesCache {
 public:
  DefinitionSitesCache() = default;
  DefinitionSitesCache(const DefinitionSitesCache&) {}
  DefinitionSitesCache& operator=(const DefinitionSitesCache&) {
    sites_.clear();
    return *this;
  }
  DefinitionSitesCache(DefinitionSitesCache&&) = default;
  DefinitionSitesCache& operator=(DefinitionSitesCache&&) = default;

  /// The sites of `indices`, a list into `catalogs` that stays where it is
  /// and unchanged while this cache lives.
  const DefinitionSites& of(const std::vector<CheckedCatalog>& catalogs, const std::vector<size_t>& indices) {
    auto found = sites_.find(&indices);
    if (found == sites_.end()) found = sites_.try_emplace(&indices, catalogs, indices).first;
    return found->second;
  }

 private:
  std::map<const std::vector<size_t>*, DefinitionSites> sites_;
};

}  // namespace tolvo::i18n
