// The replaced global operator new and delete of this test binary. They live
// in their own file so that no caller inlines them.
//
// Every block carries its requested size in a 16-byte prefix, so that the
// bytes live in the allocator are known at any time.
#include "test_support/allocation_counter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long long> live_bytes{0};

constexpr std::size_t kPrefix = 16;

// The size whose next request on this thread fails (0: none).
thread_local std::size_t t_failing_size = 0;

// Whether this request is the one to fail; disarms the failure if so.
bool fails_now(std::size_t size) noexcept {
  if (t_failing_size == 0 || size != t_failing_size) return false;
  t_failing_size = 0;
  return true;
}

void* allocate(std::size_t size) noexcept {
  if (counting) ++allocations;
  void* raw = std::malloc(size + kPrefix);
  if (raw == nullptr) return nullptr;
  *static_cast<std::size_t*>(raw) = size;
  live_bytes += static_cast<long long>(size);
  return static_cast<char*>(raw) + kPrefix;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  void* raw = static_cast<char*>(p) - kPrefix;
  live_bytes -= static_cast<long long>(*static_cast<std::size_t*>(raw));
  std::free(raw);
}

// Over-aligned blocks keep their prefix in the `alignment` bytes before them.
void* allocate_aligned(std::size_t size, std::align_val_t align) noexcept {
  const std::size_t alignment = std::max(static_cast<std::size_t>(align), kPrefix);
  if (counting) ++allocations;
  void* raw = std::aligned_alloc(alignment, (size + 2 * alignment - 1) / alignment * alignment);
  if (raw == nullptr) return nullptr;
  char* p = static_cast<char*>(raw) + alignment;
  *reinterpret_cast<std::size_t*>(p - kPrefix) = size;
  live_bytes += static_cast<long long>(size);
  return p;
}

void release_aligned(void* p, std::align_val_t align) noexcept {
  if (p == nullptr) return;
  const std::size_t alignment = std::max(static_cast<std::size_t>(align), kPrefix);
  live_bytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kPrefix));
  std::free(static_cast<char*>(p) - alignment);
}

}  // namespace

void* operator new(std::size_t size) {
  if (fails_now(size)) throw std::bad_alloc();
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
// The non-throwing form too (std::stable_sort's buffer takes it): otherwise
// the sanitizer's own would allocate what ours frees.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
// Array forms, which the sanitizer would otherwise serve itself.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
// Over-aligned forms (node chunks take them).
void* operator new(std::size_t size, std::align_val_t align) {
  if (fails_now(size)) throw std::bad_alloc();
  if (void* p = allocate_aligned(size, align)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t align) noexcept { release_aligned(p, align); }
void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { release_aligned(p, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}
void operator delete(void* p, std::align_val_t align, const std::nothrow_t&) noexcept { release_aligned(p, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
void operator delete[](void* p, std::align_val_t align) noexcept { release_aligned(p, align); }
void operator delete[](void* p, std::size_t, std::align_val_t align) noexcept { release_aligned(p, align); }

namespace tolvo_test {

long allocations_during(const std::function<void()>& work) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations;
}

long long live_heap_bytes() { return live_bytes; }

void fail_next_allocation_of(std::size_t size) { t_failing_size = size; }

}  // namespace tolvo_test
