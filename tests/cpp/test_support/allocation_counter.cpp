// The replaced global operator new and delete of this test binary. They live
// in their own file so that no caller inlines them.
//
// Every block carries its requested size in a 16-byte prefix, so that the
// bytes live in the allocator are known at any time.
#include "test_support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long long> live_bytes{0};

constexpr std::size_t kPrefix = 16;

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

}  // namespace

void* operator new(std::size_t size) {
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

namespace tolvo_test {

long allocations_during(const std::function<void()>& work) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations;
}

long long live_heap_bytes() { return live_bytes; }

}  // namespace tolvo_test
