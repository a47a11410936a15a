// Indentation changes and the layered call stack.
#include "vesk_formatter/printer/call_stack.h"

#include "vesk_support/stop.h"

namespace vesk::printer {
Indentation Indentation::aligned_by(uint8_t count) const {
  // Alignments do not add up: level 2 with align 4, aligned by 3, becomes level 3 with align 3,
  // the old 4 spaces giving way to one level.
  if (!aligned) return {level, count, true};
  return {add_level(level, 1), count, true};
}

Indentation Indentation::dedented_one_level() const {
  if (aligned) return {level, 0, false};
  return {static_cast<uint16_t>(level == 0 ? 0 : level - 1), 0, false};
}

InvalidDocument pop_mismatch(TagKind end_kind, const Frame* top) {
  // The root frame belongs to no region, so finding it counts as finding nothing.
  if (top == nullptr || top->is_root()) return {InvalidDocument::StartTagMissing{end_kind}};
  return {InvalidDocument::StartEndTagMismatch{top->tag_kind(), end_kind}};
}

InvalidDocument unclosed_region(TagKind kind, const Frame& top) {
  if (top.is_root()) return {InvalidDocument::StartTagMissing{kind}};
  return {InvalidDocument::StartEndTagMismatch{kind, top.tag_kind()}};
}

void LayeredStack::stop_empty() { stop("Expected `stack` to never be empty."); }

std::expected<Frame, InvalidDocument> LayeredStack::pop(TagKind kind) {
  const Frame* top = nullptr;
  if (!own_.empty()) {
    top = &own_.back();
  } else if (rest_ > 0) {
    top = &below_[rest_ - 1];
  }
  // A mismatch returns before either layer changes, so the stack still shows the frame that was
  // found.
  if (top == nullptr || top->is_root() || top->tag_kind() != kind) return std::unexpected(pop_mismatch(kind, top));
  // Copied before the pop, since `top` points into the storage that `pop_back` shrinks.
  const Frame frame = *top;
  if (!own_.empty()) {
    own_.pop_back();
  } else {
    --rest_;
  }
  return frame;
}

}  // namespace vesk::printer
