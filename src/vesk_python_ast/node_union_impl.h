// Special members of NodeUnion. Included only by the .cpp that explicitly
// instantiates a union; every other file uses that instantiation.
#pragma once

#include "vesk_python_ast/node_union.h"

namespace vesk {

template <class Kind, class... Records>
NodeUnion<Kind, Records...>::NodeUnion(NodeUnion&& other) noexcept : kind_(other.kind_) {
  other.visit([this](auto& record) {
    using R = std::remove_reference_t<decltype(record)>;
    ::new (static_cast<void*>(storage_)) R(std::move(record));
  });
}

template <class Kind, class... Records>
NodeUnion<Kind, Records...>& NodeUnion<Kind, Records...>::operator=(NodeUnion&& other) noexcept {
  if (this == &other) return *this;
  NodeUnion moved(std::move(other));
  visit([](auto& record) {
    using R = std::remove_reference_t<decltype(record)>;
    record.~R();
  });
  kind_ = moved.kind_;
  moved.visit([this](auto& record) {
    using R = std::remove_reference_t<decltype(record)>;
    ::new (static_cast<void*>(storage_)) R(std::move(record));
  });
  return *this;
}

template <class Kind, class... Records>
NodeUnion<Kind, Records...>::~NodeUnion() {
  destroy_record();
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
