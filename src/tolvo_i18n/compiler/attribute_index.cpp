// Attribute lookups by name.
#include "tolvo_i18n/compiler/attribute_index.h"

namespace tolvo::i18n {

namespace fl = vesk::fluent;

const fl::Attribute* scan_attributes(const fl::Message& message, std::string_view name) {
  for (const fl::Attribute& attribute : message.attributes) {
    if (attribute.id.name.text() == name) return &attribute;
  }
  return nullptr;
}

AttributeIndex::AttributeIndex(const fl::Message& message) {
  // Room for every attribute is taken at once, so the fill below does not rehash.
  entries_.reserve(message.attributes.size());
  // Of equal names the first attribute is kept.
  for (const fl::Attribute& attribute : message.attributes) entries_.try_emplace(attribute.id.name.text(), &attribute);
}

const fl::Attribute* AttributeIndex::find(std::string_view name) const {
  const auto found = entries_.find(name);
  return found != entries_.end() ? found->second : nullptr;
}

const fl::Attribute* AttributeLookup::find(const fl::Message& message, std::string_view name) const {
  // A message with 16 attributes is still scanned; one with 17 goes to the index.
  if (message.attributes.size() <= kScannedAttributes) return scan_attributes(message, name);
  // The first lookup in a message creates a null entry here, which the next line fills. The key is
  // the message's address, so the message must stay in place and unchanged while this object
  // answers for it.
  std::unique_ptr<const AttributeIndex>& index = indexes_[&message];
  if (index == nullptr) index = std::make_unique<const AttributeIndex>(message);
  return index->find(name);
}

}  // namespace tolvo::i18n
