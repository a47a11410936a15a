// Running code from a thread-exit hook: a pthread key destructor, which the C
// library runs when a thread ends, after the thread's C++ thread-local
// objects were destroyed. A call made there finds the thread's kept state
// gone and must work without it.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <thread>

namespace tolvo_test {

/// Runs `first` on a new thread, then `at_exit` from that thread's exit hook,
/// and waits until the thread has ended.
inline void run_then_at_thread_exit(std::function<void()> first, std::function<void()> at_exit) {
  pthread_key_t key;
  ASSERT_EQ(pthread_key_create(&key, [](void* hook) { (*static_cast<std::function<void()>*>(hook))(); }), 0);
  std::thread([&] {
    first();
    pthread_setspecific(key, &at_exit);
  }).join();
  pthread_key_delete(key);
}

}  // namespace tolvo_test
