// Running code from a thread-exit hook: a pthread key destructor, which the C
// library runs when a thread ends, after the thread's C++ thread-local
// objects were destroyed, in rounds (a key set again by its destructor runs
// again in the next round, up to PTHREAD_DESTRUCTOR_ITERATIONS rounds).
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <thread>

namespace tolvo_test {

/// Runs `first` on a new thread, then `at_exit` from that thread's exit hook
/// in round `round` (1-based) of the C library's key destructors, and waits
/// until the thread has ended.
inline void run_then_at_thread_exit(std::function<void()> first, std::function<void()> at_exit, int round = 1) {
  struct Hook {
    pthread_key_t key;
    std::function<void()>* at_exit;
    int rounds_left;
  };
  Hook hook{{}, &at_exit, round};
  ASSERT_EQ(pthread_key_create(&hook.key,
                               [](void* value) {
                                 Hook& hook = *static_cast<Hook*>(value);
                                 if (--hook.rounds_left > 0) {
                                   pthread_setspecific(hook.key, &hook);
                                 } else {
                                   (*hook.at_exit)();
                                 }
                               }),
            0);
  std::thread([&] {
    first();
    pthread_setspecific(hook.key, &hook);
  }).join();
  pthread_key_delete(hook.key);
  EXPECT_EQ(hook.rounds_left, 0) << "the hook did not run in round " << round;
}

}  // namespace tolvo_test
