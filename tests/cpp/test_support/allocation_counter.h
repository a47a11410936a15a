// Counting heap allocations: a test binary that links tolvo_test_support gets
// a global operator new that counts while a window is open, and knows the
// bytes live in it at any time.
#pragma once

#include <cstddef>
#include <functional>

namespace tolvo_test {

// The number of calls of the global operator new made while `work` runs.
long allocations_during(const std::function<void()>& work);

// The bytes requested through the global operator new (the plain, array and
// over-aligned forms) and not yet released, at this moment.
long long live_heap_bytes();

// Makes the next request of exactly `size` bytes on the calling thread, through
// a throwing form of the global operator new, throw std::bad_alloc; the
// requests after it are served again.
void fail_next_allocation_of(std::size_t size);

}  // namespace tolvo_test
