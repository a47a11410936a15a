// The print queue: a stack of element slices read front to back, and the
// layered queue through which a measurement reads ahead without changing it.
#pragma once

#include <span>
#include <vector>

#include "vesk_formatter/format_element.h"
#include "vesk_support/stop.h"

namespace vesk::printer {

/// A slice of elements still to be read.
struct Slice {
  const FormatElement* next;
  const FormatElement* end;
};

/// The next element of the top slice of `slices` (not empty), taken out,
/// with the slice dropped once it is used up; none when the top slice is
/// already used up (it stays).
inline const FormatElement* take_from_top(std::vector<Slice>& slices) {
  Slice& top = slices.back();
  if (top.next == top.end) return nullptr;
  const FormatElement* e = top.next++;
  if (top.next == top.end) slices.pop_back();
  return e;
}

/// Slices of the document, of shared lists and of variants, the top one read
/// first. Queuing a slice copies nothing.
class PrintQueue {
 public:
  explicit PrintQueue(std::span<const FormatElement> document) { push(document); }
  /// The queue of `document`, reusing the storage of `storage` (emptied).
  PrintQueue(std::span<const FormatElement> document, std::vector<Slice>&& storage) : slices_(std::move(storage)) {
    slices_.clear();
    push(document);
  }
  /// The storage of the queue, for another queue to reuse.
  std::vector<Slice> release_storage() { return std::move(slices_); }

  void push(std::span<const FormatElement> elements) {
    if (!elements.empty()) slices_.push_back({elements.data(), elements.data() + elements.size()});
  }
  /// The next element, taken out of the queue; none when it is empty.
  const FormatElement* pop() {
    while (!slices_.empty()) {
      if (const FormatElement* e = take_from_top(slices_)) return e;
      slices_.pop_back();
    }
    return nullptr;
  }
  /// The next element without taking it.
  const FormatElement* peek() const { return slices_.empty() ? nullptr : slices_.back().next; }
  /// Drops the top slice (a variant queued for a measurement).
  void drop_top() { slices_.pop_back(); }
  /// The top slice, for a loop that reads it directly; requires `!empty()`.
  /// Drop it with `drop_top` once that loop has used it up.
  Slice& top() { return slices_.back(); }
  bool empty() const { return slices_.empty(); }
  const std::vector<Slice>& slices() const { return slices_; }

 private:
  std::vector<Slice> slices_;  // no slice is empty
};

/// A queue layered over a print queue: its own slices come first; when they
/// are used up, the print queue's slices are read from the top down, each
/// from its current position, without changing the print queue.
class LayeredQueue {
 public:
  LayeredQueue(std::vector<Slice>& own, const PrintQueue& below)
      : own_(own), below_(below.slices()), rest_(below.slices().size()) {}

  void push(std::span<const FormatElement> elements) {
    if (!elements.empty()) own_.push_back({elements.data(), elements.data() + elements.size()});
  }
  /// The top slice of the print queue while nothing has been read or
  /// pushed yet; none otherwise.
  const Slice* untouched_below_top() const {
    return own_.empty() && rest_ != 0 && rest_ == below_.size() ? &below_[rest_ - 1] : nullptr;
  }
  /// Starts reading at `at`, an element of `untouched_below_top()` at or
  /// after its position, as if the elements before it had been read.
  void start_below_top_at(const FormatElement* at) {
    own_.push_back({at, below_[rest_ - 1].end});
    --rest_;
  }
  /// The top slice of the queue's own, for a loop that reads it directly;
  /// none when those are used up. A slice read to its end stays until the
  /// next `pop`.
  Slice* own_top() { return own_.empty() ? nullptr : &own_.back(); }
  [[gnu::always_inline]] const FormatElement* pop() {
    // The common case, an element of the top slice, inline; the rest below.
    if (!own_.empty()) {
      if (const FormatElement* e = take_from_top(own_)) return e;
    }
    return pop_from_next_slice();
  }
  /// The next element without taking it, opening shared lists on the way.
  const FormatElement* peek_through_shared() {
    for (;;) {
      const FormatElement* e = peek();
      if (e == nullptr || !e->is(ElementKind::Shared)) return e;
      pop();
      push(e->shared_elements());
    }
  }

 private:
  const FormatElement* pop_from_next_slice() {
    for (;;) {
      if (own_.empty()) {
        if (rest_ == 0) return nullptr;
        own_.push_back(below_[--rest_]);
      }
      if (const FormatElement* e = take_from_top(own_)) return e;
      own_.pop_back();
    }
  }
  const FormatElement* peek() {
    for (;;) {
      if (own_.empty()) {
        if (rest_ == 0) return nullptr;
        own_.push_back(below_[--rest_]);
      }
      if (own_.back().next != own_.back().end) return own_.back().next;
      own_.pop_back();
    }
  }

  std::vector<Slice>& own_;
  const std::vector<Slice>& below_;
  size_t rest_;  // slices of `below_` not yet read
};

/// Takes the elements of `queue` up to and including the end tag of the
/// region of `kind` just entered (nested regions of the kind included);
/// stops with "Missing end signal." when the content runs out first.
template <class Queue>
void skip_region(Queue& queue, TagKind kind) {
  uint32_t depth = 1;
  while (const FormatElement* e = queue.pop()) {
    if (e->is_start(kind)) {
      ++depth;
    } else if (e->is_end(kind) && --depth == 0) {
      return;
    }
  }
  stop("Missing end signal.");
}

}  // namespace vesk::printer
