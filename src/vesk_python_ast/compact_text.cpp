// Heap blocks of the long texts of Name and Text.
#include "vesk_python_ast/compact_text.h"

#include <atomic>
#include <new>

#include "vesk_support/stop.h"

namespace vesk::detail {
namespace {

// A shared block starts with its reference count; the text follows it.
struct SharedHeader {
  std::atomic<uint32_t> refs;
  uint32_t unused;
};

static_assert(sizeof(SharedHeader) == CompactText<true>::kSharedHeaderBytes);

char* shared_text(void* block) { return reinterpret_cast<char*>(static_cast<SharedHeader*>(block) + 1); }

}  // namespace

template <bool kShared>
void CompactText<kShared>::assign(std::string_view text) {
  // The cast below would otherwise keep only the low 32 bits of the length: a text of 2^32 + 5
  // bytes would be stored inline as 5 bytes.
  if (text.size() > UINT32_MAX) stop("capacity overflow");
  size_ = static_cast<uint32_t>(text.size());
  if (size_ <= kInlineCapacity) {
    if (size_ != 0) std::memcpy(bytes_, text.data(), text.size());
    return;
  }
  void* block;
  char* dest;
  if constexpr (kShared) {
    block = ::operator new(sizeof(SharedHeader) + text.size());
    ::new (block) SharedHeader{{1}, 0};
    dest = shared_text(block);
  } else {
    block = ::operator new(text.size());
    dest = static_cast<char*>(block);
  }
  std::memcpy(dest, text.data(), text.size());
  std::memcpy(bytes_, &block, sizeof block);
}

template <bool kShared>
const char* CompactText<kShared>::heap_data() const {
  if constexpr (kShared) return shared_text(heap_block());
  return static_cast<const char*>(heap_block());
}

template <bool kShared>
void CompactText<kShared>::release_heap() {
  void* block = heap_block();
  if constexpr (kShared) {
    auto* header = static_cast<SharedHeader*>(block);
    // fetch_sub returns the count before the subtraction, so 1 means this was the last owner. The
    // acquire-release order makes the other owners' use of the block finish before it is deleted.
    if (header->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    header->~SharedHeader();
  }
  ::operator delete(block);
}

template <bool kShared>
CompactText<kShared>::CompactText(const CompactText& other) : size_(other.size_) {
  if (size_ > kInlineCapacity && kShared) {
    // Relaxed order is enough to add an owner, because `other` holds a reference itself and so
    // keeps the count at 1 or more during the copy.
    static_cast<SharedHeader*>(other.heap_block())->refs.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  } else if (size_ > kInlineCapacity) {
    assign(other.view());
  } else {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  }
}

template <bool kShared>
CompactText<kShared>& CompactText<kShared>::operator=(const CompactText& other) {
  if (this != &other) {
    // Copying first means that a failed allocation leaves the old text in place.
    CompactText copy(other);
    *this = std::move(copy);
  }
  return *this;
}

template <bool kShared>
CompactText<kShared>& CompactText<kShared>::operator=(CompactText&& other) noexcept {
  if (this != &other) {
    if (size_ > kInlineCapacity) release_heap();
    size_ = other.size_;
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    // With size 0 the source's destructor skips release_heap(), so the block passes to this value
    // without a change to its count.
    other.size_ = 0;
  }
  return *this;
}

// The header declares both instantiations `extern template`, so the members defined above are
// emitted here for every includer.
template class CompactText<true>;
template class CompactText<false>;

}  // namespace vesk::detail
