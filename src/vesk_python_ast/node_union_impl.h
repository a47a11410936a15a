// Special members of NodeUnion. Included only by the .cpp that explicitly
// instantiates a union; every other file uses that instantiation.
#pragma once

#include "vesk_python_ast/node_union.h"

#include <cstring>

namespace vesk {

template <class Kind, class... Records>
NodeUnion<Kind, Records...>& NodeUnion<Kind, Records...>::operator=(NodeUnion&& other) noexcept {
  if (this == &other) return *this;
  // `other` may lie inside this value's record: take it out before the old
  // record is destroyed.
  NodeUnion moved(std::move(other));
  if (!hollow_) destroy_record();
  kind_ = moved.kind_;
  hollow_ = moved.hollow_;
  std::memcpy(static_cast<void*>(storage_), static_cast<const void*>(moved.storage_), sizeof storage_);
  moved.hollow_ = true;
  return *this;
}

template <class Kind, class... Records>
void NodeUnion<Kind, Records...>::destroy_record() noexcept {
  visit([](auto& record) {
    using R = std::remove_reference_t<decltype(record)>;
    record.~R();
  });
}

template <class Kind, class... Records>
TextRange NodeUnion<Kind, Records...>::range() const {
  return visit([](const auto& record) { return record.range; });
}

template <class Kind, class... Records>
const NodeIndex& NodeUnion<Kind, Records...>::node_index() const {
  return visit([](const auto& record) -> const NodeIndex& { return record.node_index; });
}

}  // namespace vesk
