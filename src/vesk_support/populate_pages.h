// Pages of a large buffer mapped ahead of the writes that fill it.
#pragma once

#include <cstddef>

namespace vesk {

/// Asks the kernel to map now, ready for writing, the whole pages inside
/// [data, data + bytes) that are not mapped yet: one call for all of them
/// instead of one page fault per page as the buffer is first written,
/// which costs about a third more for fresh memory. Contents never change,
/// and pages already mapped are left as they are. The range must lie in
/// memory the caller owns and may write; partial pages at either end are
/// left to fault as usual. A refusal (an old kernel) changes nothing.
///
/// For a buffer written front to back: map a step ahead of the writing
/// (see `PagesAhead`), not the whole capacity, which may never be written.
void populate_pages_for_writing(void* data, size_t bytes) noexcept;

/// How much `PagesAhead` maps at a time: small enough that the pages it
/// zeroes stay in the cache until they are written, and push little else
/// out of it (a writer reading scattered records as it writes, say).
inline constexpr size_t kPagesAheadBytes = size_t{128} << 10;

/// Keeps the pages of a buffer that grows by appending mapped a little
/// ahead of its end: call `ahead` after each append with the buffer's
/// start, size and capacity. Maps `kPagesAheadBytes` at a time, never past
/// the capacity; a buffer moved elsewhere (grown past its capacity) starts
/// over.
class PagesAhead {
 public:
  void ahead(char* data, size_t size, size_t capacity) noexcept {
    if (data != data_) {
      data_ = data;
      mapped_ = size;
    }
    // Bytes written past the mapped ones were mapped by their writing.
    mapped_ = mapped_ < size ? size : mapped_;
    if (size + kPagesAheadBytes / 2 > mapped_ && mapped_ < capacity) map_next(capacity);
  }

 private:
  void map_next(size_t capacity) noexcept;

  char* data_ = nullptr;
  size_t mapped_ = 0;  // bytes of the buffer from its start mapped so far
};

}  // namespace vesk
