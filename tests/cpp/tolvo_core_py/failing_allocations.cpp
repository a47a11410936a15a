// A library that a child interpreter preloads (LD_PRELOAD), so that a test
// can make an allocation inside the extension module fail: its over-aligned
// operator new, the form the syntax tree's node chunks take, throws
// std::bad_alloc once for the size a thread names.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// The size whose next over-aligned request on this thread fails (0: none).
thread_local std::size_t t_failing_size = 0;

}  // namespace

/// Makes the next over-aligned request of exactly `size` bytes on the
/// calling thread throw std::bad_alloc; the requests after it are served.
extern "C" [[gnu::visibility("default")]] void tolvo_fail_next_aligned_allocation(std::size_t size) {
  t_failing_size = size;
}

void* operator new(std::size_t size, std::align_val_t align) {
  if (size != 0 && size == t_failing_size) {
    t_failing_size = 0;
    throw std::bad_alloc();
  }
  const std::size_t alignment = static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*)
                                                                                 : static_cast<std::size_t>(align);
  void* block = nullptr;
  if (posix_memalign(&block, alignment, size != 0 ? size : 1) != 0) throw std::bad_alloc();
  return block;
}
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
