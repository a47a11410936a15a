// SharedSourceSlice: the checked view of its text.
#include "vesk_fluent/shared_source_slice.h"

#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"

namespace vesk::fluent {

std::string_view SharedSourceSlice::checked_text() const {
  const size_t length = buffer_ ? buffer_->size() : 0;
  if (start_ < base_ || end_ < start_ || end_ - base_ > length) vesk::stop("source slice out of its buffer");
  if (start_ == end_) return {};
  std::string_view whole(*buffer_);
  const size_t from = start_ - base_;
  const size_t to = end_ - base_;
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
