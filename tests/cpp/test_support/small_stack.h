// Running a test body on a thread with a small stack: a tree walk whose depth
// of calls grows with the tree's depth overflows there, while a walk with an
// explicit stack needs a constant amount.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

#include "vesk_support/sanitizer.h"

namespace tolvo_test {

// AddressSanitizer surrounds every local with red zones and keeps the slots
// of finished scopes apart, so frames of optimised code grow up to threefold.
inline constexpr size_t kStackScale = vesk::kAddressSanitizer ? 3 : 1;

/// Runs `body` on a new thread whose stack is `stack_bytes` (scaled under
/// AddressSanitizer) and waits for it.
inline void run_with_stack(size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes * kStackScale), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace tolvo_test
