// Attribute lookups by name.
#include "tolvo_i18n/compiler/attribute_index.h"

#include <algorithm>

namespace tolvo::i18n {

namespace fl = vesk::fluent;

const fl::Attribute* scan_attributes(const fl::Message& message, std::string_view name) {
  for (const fl::Attribute& attribute : message.attributes) {
    if (attribute.id.name.text() == name) return &attribute;
  }
  return nullptr;
}

AttributeIndex::AttributeIndex(const fl::Message& message) {
  entries_.reserve(message.attributes.size());
  for (const fl::Attribute& attribute : message.attributes) entries_.emplace_back(attribute.id.name.text(), &attribute);
  // Stable: of equal names the first attribute stays first and is kept.
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 entries_.end());
}

const fl::Attribute* AttributeIndex::find(std::string_view name) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                                   [](const auto& entry, std::string_view key) { return entry.first < key; });
  return at != entries_.end() && at->first == name ? at->second : nullptr;
}

const fl::Attribute* AttributeLookup::find(const fl::Message& message, std::string_view name) const {
  if (message.attributes.size() <= kScannedAttributes) return scan_attributes(message, name);
  std::unique_ptr<const AttributeIndex>& index = indexes_[&message];
  if (index == nullptr) index = std::make_unique<const AttributeIndex>(message);
  return index->find(name);
}

}  // namespace tolvo::i18n
