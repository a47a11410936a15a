// SharedSourceSlice: one piece of a source text, held by a shared buffer and
// located by absolute byte offsets into the whole source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vesk::fluent {

/// A range [start, end) of a source text whose bytes live in a shared,
/// reference-counted UTF-8 buffer holding the source from offset `base` on.
/// The buffer may also be borrowed (a pointer without an owner, see
/// `borrow`): the slices the parser cuts borrow the source its TreeStorage
/// keeps, so copying them counts no references.
///
/// Invariants (checked when the text is taken): base <= start <= end <=
/// base + buffer size, and both ends lie on character boundaries of the
/// buffer. Copies and sub-slices share the buffer; no text is ever copied.
/// A default slice is empty at offset 0 and has no buffer.
class SharedSourceSlice {
 public:
  SharedSourceSlice() = default;

  /// A slice of `buffer`, whose first byte is at offset `base` of the source.
  SharedSourceSlice(std::shared_ptr<const std::string> buffer, uint64_t start, uint64_t end, uint64_t base)
      : buffer_(std::move(buffer)), start_(start), end_(end), base_(base) {}

  uint64_t start() const { return start_; }
  uint64_t end() const { return end_; }
  uint64_t base() const { return base_; }
  uint64_t size() const { return end_ - start_; }
  bool empty() const { return start_ == end_; }
  const std::shared_ptr<const std::string>& buffer() const { return buffer_; }

  /// A non-owning pointer to `buffer`, for slices whose buffer some other
  /// owner keeps alive for as long as they are used.
  static std::shared_ptr<const std::string> borrow(const std::string* buffer) {
    return std::shared_ptr<const std::string>(std::shared_ptr<const std::string>(), buffer);
  }

  /// The slice's bytes. A slice that breaks its invariants stops the call
  /// ("source slice out of its buffer" / "source slice splits a character").
  /// The checks are a few compares inline; the stops are out of line.
  std::string_view text() const {
    const std::string* buffer = buffer_.get();
    if (buffer != nullptr && start_ >= base_ && end_ > start_ && end_ - base_ <= buffer->size()) {
      const char* data = buffer->data();
      const size_t from = start_ - base_;
      const size_t to = end_ - base_;
      // A character starts at every byte other than a continuation byte
      // (10xxxxxx); the end of the buffer is a boundary too.
      if ((static_cast<unsigned char>(data[from]) & 0xC0) != 0x80 &&
          (to == buffer->size() || (static_cast<unsigned char>(data[to]) & 0xC0) != 0x80)) {
        return {data + from, to - from};
      }
    }
    return checked_text();
  }

  /// The slice [start, end) of the same buffer, in absolute offsets. The
  /// range must lie inside the buffer (checked when its text is taken).
  SharedSourceSlice sub(uint64_t start, uint64_t end) const { return {buffer_, start, end, base_}; }

  /// Equal text at equal offsets; the buffers may differ.
  bool operator==(const SharedSourceSlice& other) const;

 private:
  /// text() for the slices its inline checks do not pass: empty slices, and
  /// those that break the invariants (which stop).
  std::string_view checked_text() const;

  std::shared_ptr<const std::string> buffer_;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
  uint64_t base_ = 0;
};

/// A new shared buffer holding `text`, covered whole by one slice (start 0,
/// end its byte length, base 0).
SharedSourceSlice source_slice_from_str(std::string text);

}  // namespace vesk::fluent
