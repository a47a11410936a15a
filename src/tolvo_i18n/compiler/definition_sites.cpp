// Which catalogs of a list define a message.
#include "tolvo_i18n/compiler/definition_sites.h"

#include "tolvo_i18n/compiler/catalog_graph.h"

namespace tolvo::i18n {

// Finds the catalogs that define a message, either by asking each listed catalog or through a hash
// index. The index constructor numbers the distinct ids and counts their definitions, then lays
// the catalog indices out as one contiguous run per id. A lookup returns a view of that run, valid
// only while the index lives.
std::vector<size_t> scan_definition_sites(const std::vector<CheckedCatalog>& catalogs,
                                          const std::vector<size_t>& indices, std::string_view id) {
  std::vector<size_t> sites;
  for (const size_t index : indices) {
    if (catalogs[index].parsed->has_message(id)) sites.push_back(index);
  }
  return sites;
}

DefinitionSites::DefinitionSites(const std::vector<CheckedCatalog>& catalogs, const std::vector<size_t>& indices) {
  size_t definitions = 0;
  for (const size_t index : indices) definitions += catalogs[index].parsed->messages.size();
  // Doubling keeps the size a power of two, which the mask in slot_of needs, and leaves free slots
  // that end every probe: 9 definitions give 32 slots.
  size_t size = 16;
  while (size < 2 * definitions) size *= 2;
  slots_.assign(size, Slot{});
  // Each definition's id, by its place in `ids_`, in list order; then the
  // runs are laid out and filled in that order.
  std::vector<uint32_t> placed;
  placed.reserve(definitions);
  for (const size_t index : indices) {
    for (const auto& entry : catalogs[index].parsed->messages) {
      const MessageIdKey key(entry.first);
      const uint64_t hash = message_id_hash(entry.first);
      Slot& slot = slots_[slot_of(key, hash)];
      if (slot.id == 0) {
        ids_.push_back(Id{key, hash, 0, 0});
        slot = Slot{static_cast<uint32_t>(ids_.size()), static_cast<uint32_t>(hash >> 32)};
      }
      ++ids_[slot.id - 1].count;
      placed.push_back(slot.id - 1);
    }
  }
  // Counts become run starts: 2, 1 and 3 give 0, 2 and 3. Each count restarts at zero as the fill
  // position and ends at its old value.
  uint32_t first = 0;
  for (Id& each : ids_) {
    each.first = first;
    first += each.count;
    each.count = 0;
  }
  sites_.resize(definitions);
  size_t at = 0;
  // The catalogs must be walked in the same order as above, since placed is read back by position.
  for (const size_t index : indices) {
    for (size_t n = catalogs[index].parsed->messages.size(); n > 0; --n) {
      Id& each = ids_[placed[at++]];
      sites_[each.first + each.count++] = index;
    }
  }
}

size_t DefinitionSites::slot_of(const MessageIdKey& key, uint64_t hash) const {
  const auto high = static_cast<uint32_t>(hash >> 32);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id == 0) return at;
    if (slot.hash != high) continue;
    const Id& each = ids_[slot.id - 1];
    if (each.hash == hash && each.key == key) return at;
  }
}

std::span<const size_t> DefinitionSites::find(std::string_view id) const {
  const Slot& slot = slots_[slot_of(MessageIdKey(id), message_id_hash(id))];
  if (slot.id == 0) return {};
  const Id& each = ids_[slot.id - 1];
  return std::span<const size_t>(sites_).subspan(each.first, each.count);
}

}  // namespace tolvo::i18n
