// SharedSourceSlice: the buffers it owns and the checked view of its text.
#include "vesk_fluent/shared_source_slice.h"

#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"

namespace vesk::fluent {

// Manages counted source buffers and validates slices before exposing their bytes. An owning slice
// allocates a buffer record with a count of one and tags the pointer's low bit; copies raise the
// count, and the last release deletes the record.
SharedSourceSlice::SharedSourceSlice(std::shared_ptr<const std::string> buffer, uint64_t start, uint64_t end,
                                     uint64_t base)
    : start_(start), end_(end) {
  auto* source = new SourceBuffer(std::move(buffer), base);
  source->owners_.store(1, std::memory_order_relaxed);
  source_ = reinterpret_cast<uintptr_t>(source) | kOwned;
}

void SharedSourceSlice::release() {
  const SourceBuffer* source = this->source();
  // The acquire-release order makes other threads' earlier uses of the buffer happen before its
  // deletion.
  if (source->owners_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete source;
}

const std::shared_ptr<const std::string>& SharedSourceSlice::buffer() const {
  // Static because a reference is returned, which must outlive the call.
  static const std::shared_ptr<const std::string> kNone;
  return source_ != 0 ? source()->buffer_ : kNone;
}

std::string_view SharedSourceSlice::checked_text() const {
  const SourceBuffer* source = source_ != 0 ? this->source() : nullptr;
  const size_t length = source != nullptr ? source->size() : 0;
  const uint64_t base = source != nullptr ? source->base() : 0;
  // The first two tests ensure that `end_ - base` can't wrap below zero.
  if (start_ < base || end_ < start_ || end_ - base > length) vesk::stop("source slice out of its buffer");
  // Empty slices return before the boundary test, so they may lie inside a character.
  if (start_ == end_) return {};
  std::string_view whole(source->data(), length);
  const size_t from = start_ - base;
  const size_t to = end_ - base;
  if (!is_char_boundary(whole, from) || !is_char_boundary(whole, to)) vesk::stop("source slice splits a character");
  return whole.substr(from, to - from);
}

bool SharedSourceSlice::operator==(const SharedSourceSlice& other) const {
  return start_ == other.start_ && end_ == other.end_ && text() == other.text();
}

SharedSourceSlice source_slice_from_str(std::string text) {
  const uint64_t size = text.size();
  return {std::make_shared<const std::string>(std::move(text)), 0, size, 0};
}

}  // namespace vesk::fluent
