// SharedSourceSlice: one piece of a source text, held by a shared buffer and
// located by absolute byte offsets into the whole source.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vesk::fluent {

/// A source buffer as slices see it: the text holding the source from
/// offset `base` on, and the owner keeping it alive. Slices that own their
/// buffer count references on a SourceBuffer of the heap; slices that
/// borrow it (the parser's, whose TreeStorage keeps one SourceBuffer for
/// the whole tree) point at one without counting, so that a tree's slices
/// take 24 bytes each and copying them touches no counter.
class SourceBuffer {
 public:
  /// `buffer` (which may be null, or itself borrowed: see
  /// SharedSourceSlice::borrow) holds the source from offset `base` on.
  SourceBuffer(std::shared_ptr<const std::string> buffer, uint64_t base)
      : buffer_(std::move(buffer)),
        data_(buffer_ ? buffer_->data() : nullptr),
        size_(buffer_ ? buffer_->size() : 0),
        base_(base) {}
  SourceBuffer(const SourceBuffer&) = delete;
  SourceBuffer& operator=(const SourceBuffer&) = delete;

  const std::shared_ptr<const std::string>& buffer() const { return buffer_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  uint64_t base() const { return base_; }

 private:
  friend class SharedSourceSlice;
  std::shared_ptr<const std::string> buffer_;
  const char* data_;  // buffer_'s bytes, read without a hop through it
  size_t size_;
  uint64_t base_;
  // The slices owning this buffer, when it is on the heap (see
  // SharedSourceSlice); unused by a buffer that slices only borrow.
  mutable std::atomic<size_t> owners_{0};
};

/// A range [start, end) of a source text whose bytes live in a shared,
/// reference-counted UTF-8 buffer holding the source from offset `base` on.
/// The buffer may also be borrowed: the slices the parser cuts borrow the
/// source buffer its TreeStorage keeps (see `borrowed`), and a buffer made
/// from `borrow` has no owner at all; copying a borrowing slice counts no
/// references and gives a borrowing slice.
///
/// Invariants (checked when the text is taken): base <= start <= end <=
/// base + buffer size, and both ends lie on character boundaries of the
/// buffer. Copies and sub-slices share the buffer; no text is ever copied.
/// A default slice is empty at offset 0 and has no buffer.
class SharedSourceSlice {
 public:
  SharedSourceSlice() = default;

  /// A slice of `buffer`, whose first byte is at offset `base` of the source.
  SharedSourceSlice(std::shared_ptr<const std::string> buffer, uint64_t start, uint64_t end, uint64_t base);

  /// A slice of `source` that does not count a reference on it: `source`
  /// must outlive the slice and every copy of it.
  static SharedSourceSlice borrowed(const SourceBuffer& source, uint64_t start, uint64_t end) {
    SharedSourceSlice out;
    out.source_ = reinterpret_cast<uintptr_t>(&source);
    out.start_ = start;
    out.end_ = end;
    return out;
  }

  SharedSourceSlice(const SharedSourceSlice& other) : source_(other.source_), start_(other.start_), end_(other.end_) {
    if (owns()) source()->owners_.fetch_add(1, std::memory_order_relaxed);
  }
  SharedSourceSlice(SharedSourceSlice&& other) noexcept
      : source_(std::exchange(other.source_, 0)), start_(other.start_), end_(other.end_) {}
  SharedSourceSlice& operator=(const SharedSourceSlice& other) {
    SharedSourceSlice copy(other);
    swap(copy);
    return *this;
  }
  SharedSourceSlice& operator=(SharedSourceSlice&& other) noexcept {
    SharedSourceSlice moved(std::move(other));
    swap(moved);
    return *this;
  }
  ~SharedSourceSlice() {
    if (owns()) release();
  }

  uint64_t start() const { return start_; }
  uint64_t end() const { return end_; }
  uint64_t base() const { return source_ != 0 ? source()->base_ : 0; }
  uint64_t size() const { return end_ - start_; }
  bool empty() const { return start_ == end_; }
  /// The buffer holding the text; null for a default slice.
  const std::shared_ptr<const std::string>& buffer() const;

  /// A non-owning pointer to `buffer`, for slices whose buffer some other
  /// owner keeps alive for as long as they are used.
  static std::shared_ptr<const std::string> borrow(const std::string* buffer) {
    return std::shared_ptr<const std::string>(std::shared_ptr<const std::string>(), buffer);
  }

  /// The slice's bytes. A slice that breaks its invariants stops the call
  /// ("source slice out of its buffer" / "source slice splits a character").
  /// The checks are a few compares inline; the stops are out of line.
  std::string_view text() const {
    if (source_ != 0) {
      const SourceBuffer& s = *source();
      if (start_ >= s.base_ && end_ > start_ && end_ - s.base_ <= s.size_) {
        const char* data = s.data_;
        const size_t from = start_ - s.base_;
        const size_t to = end_ - s.base_;
        // A character starts at every byte other than a continuation byte
        // (10xxxxxx); the end of the buffer is a boundary too.
        if ((static_cast<unsigned char>(data[from]) & 0xC0) != 0x80 &&
            (to == s.size_ || (static_cast<unsigned char>(data[to]) & 0xC0) != 0x80)) {
          return {data + from, to - from};
        }
      }
    }
    return checked_text();
  }

  /// The slice [start, end) of the same buffer, in absolute offsets. The
  /// range must lie inside the buffer (checked when its text is taken).
  SharedSourceSlice sub(uint64_t start, uint64_t end) const {
    SharedSourceSlice out(*this);
    out.start_ = start;
    out.end_ = end;
    return out;
  }

  /// Moves this slice to [start, end) of the same buffer, in absolute
  /// offsets (checked when its text is taken, as for `sub`): no copy of
  /// the slice, no count of references touched.
  void set_range(uint64_t start, uint64_t end) {
    start_ = start;
    end_ = end;
  }

  /// Equal text at equal offsets; the buffers may differ.
  bool operator==(const SharedSourceSlice& other) const;

 private:
  static constexpr uintptr_t kOwned = 1;

  const SourceBuffer* source() const { return reinterpret_cast<const SourceBuffer*>(source_ & ~kOwned); }
  // One test, asked by every copy and release: a borrowing or default
  // slice has the bit clear.
  bool owns() const { return (source_ & kOwned) != 0; }
  void swap(SharedSourceSlice& other) noexcept {
    std::swap(source_, other.source_);
    std::swap(start_, other.start_);
    std::swap(end_, other.end_);
  }
  /// Drops this slice's reference, freeing the buffer with the last one.
  void release();

  /// text() for the slices its inline checks do not pass: empty slices, and
  /// those that break the invariants (which stop).
  std::string_view checked_text() const;

  // The SourceBuffer, its low bit set when this slice counts a reference
  // on it; 0 for no buffer.
  uintptr_t source_ = 0;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
};

/// A new shared buffer holding `text`, covered whole by one slice (start 0,
/// end its byte length, base 0).
SharedSourceSlice source_slice_from_str(std::string text);

}  // namespace vesk::fluent
