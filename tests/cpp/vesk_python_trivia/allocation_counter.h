// Counting heap allocations: this test binary replaces the global operator
// new with one that counts while a window is open.
#pragma once

#include <functional>

namespace trivia_test {

// The number of calls of the global operator new made while `work` runs.
long allocations_during(const std::function<void()>& work);

}  // namespace trivia_test
