// Attribute lookups by name in one message: a scan of its attributes, and
// for a message with many of them a hash index of their names, so that
// looking up every attribute of a message costs linear time instead of
// quadratic.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// The first attribute of `message` named `name`, found by a scan in order;
/// null when it has none. The reference for `AttributeIndex`.
const vesk::fluent::Attribute* scan_attributes(const vesk::fluent::Message& message, std::string_view name);

/// The attribute names of one message, each with the first attribute of
/// that name. It views the message's names: the message must outlive it.
class AttributeIndex {
 public:
  explicit AttributeIndex(const vesk::fluent::Message& message);
  /// What `scan_attributes` answers for the message.
  const vesk::fluent::Attribute* find(std::string_view name) const;

 private:
  std::unordered_map<std::string_view, const vesk::fluent::Attribute*> entries_;
};

/// Attribute lookups in the messages of one catalog: a scan for a message
/// with up to `kScannedAttributes` attributes, an `AttributeIndex` made on
/// its first lookup for one with more. Not safe for lookups from several
/// threads at once.
class AttributeLookup {
 public:
  static constexpr size_t kScannedAttributes = 16;

  /// What `scan_attributes` answers.
  const vesk::fluent::Attribute* find(const vesk::fluent::Message& message, std::string_view name) const;

 private:
  mutable std::unordered_map<const vesk::fluent::Message*, std::unique_ptr<const AttributeIndex>> indexes_;
};

}  // namespace tolvo::i18n
