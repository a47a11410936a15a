// NodeIndex: the 32-bit identifier every syntax node carries.
//
// The parser leaves every node unset; the source database numbers the nodes of
// a parsed tree once, in source order. The stored form of index k is k + 1, the
// unset value is stored as 0xFFFFFFFE, and 0 is never stored.
#pragma once

#include <cstdint>
#include <optional>

namespace vesk {

class NodeIndex {
 public:
  static constexpr uint32_t kUnsetStored = 0xFFFFFFFE;

  /// The unset index.
  constexpr NodeIndex() = default;
  static constexpr NodeIndex unset() { return NodeIndex(); }
  /// Index `k`. Stops with "exceeded maximum `NodeIndex`" for k = 0xFFFFFFFD
  /// and k = 0xFFFFFFFF, whose stored forms would be the unset value and 0.
  static NodeIndex from_index(uint32_t k);

  /// The assigned index, or nullopt when unset. A stored 0 stops with
  /// "value stored was a valid `NodeIndex`".
  std::optional<uint32_t> get() const;
  /// The stored 32-bit form, read without any check.
  uint32_t stored() const { return stored_; }

  /// Replaces the stored value. The index is a cell: the numbering of a tree
  /// sets it through the const references a walk hands out.
  void set(NodeIndex index) const { stored_ = index.stored_; }

 private:
  mutable uint32_t stored_ = kUnsetStored;
};

}  // namespace vesk
