// Which catalogs of a list define a message.
#include "tolvo_i18n/compiler/definition_sites.h"

#include "tolvo_i18n/compiler/catalog_graph.h"

namespace tolvo::i18n {

std::vector<size_t> scan_definition_sites(const std::vector<CheckedCatalog>& catalogs,
                                          const std::vector<size_t>& indices, std::string_view id) {
  std::vector<size_t> sites;
  for (const size_t index : indices) {
    if (catalogs[index].parsed->has_message(id)) sites.push_back(index);
  }
  return sites;
}

DefinitionSites::DefinitionSites(const std::vector<CheckedCatalog>& catalogs, const std::vector<size_t>& indices) {
  for (const size_t index : indices) {
    // A parse defines each id once: the list of an id grows by one index
    // per catalog, in list order.
    for (const auto& entry : catalogs[index].parsed->messages) sites_[entry.first].push_back(index);
  }
}

std::span<const size_t> DefinitionSites::find(std::string_view id) const {
  const auto found = sites_.find(id);
  if (found == sites_.end()) return {};
  return found->second;
}

}  // namespace tolvo::i18n
