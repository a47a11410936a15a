// Making and reading node indices.
#include "vesk_python_ast/node_index.h"

#include "vesk_support/stop.h"

namespace vesk {

// Converts between an index k and its stored form k + 1, stopping for the values whose stored form
// would be the unset mark or 0.
NodeIndex NodeIndex::from_index(uint32_t k) {
  if (k == 0xFFFFFFFD || k == 0xFFFFFFFF) stop("exceeded maximum `NodeIndex`");
  NodeIndex index;
  index.stored_ = k + 1;
  return index;
}

std::optional<uint32_t> NodeIndex::get() const {
  if (stored_ == 0) stop("value stored was a valid `NodeIndex`");
  if (stored_ == kUnsetStored) return std::nullopt;
  return stored_ - 1;
}

}  // namespace vesk
