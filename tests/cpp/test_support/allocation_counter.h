// Counting heap allocations: a test binary that links tolvo_test_support gets
// a global operator new that counts while a window is open.
#pragma once

#include <functional>

namespace tolvo_test {

// The number of calls of the global operator new made while `work` runs.
long allocations_during(const std::function<void()>& work);

}  // namespace tolvo_test
