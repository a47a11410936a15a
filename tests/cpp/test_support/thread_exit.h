// Running code from a thread-exit hook: a pthread key destructor, which the C
// library runs when a thread ends, after the thread's C++ thread-local
// objects were destroyed, in rounds (a key set again by its destructor runs
// again in the next round, up to PTHREAD_DESTRUCTOR_ITERATIONS rounds).
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <ctime>
#include <functional>
#include <memory>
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

/// Runs `work` on a new thread and waits up to `seconds` for that thread to
/// end, its exit hooks and kept values' drain included. False when it has not
/// ended by then: it is left running, and the process ends with it.
inline bool ends_within(std::function<void()> work, int seconds) {
  auto body = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread;
  if (pthread_create(
          &thread, nullptr,
          [](void* f) -> void* {
            (*static_cast<std::function<void()>*>(f))();
            return nullptr;
          },
          body.get()) != 0) {
    ADD_FAILURE() << "could not start a thread";
    return false;
  }
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += seconds;
  if (pthread_timedjoin_np(thread, nullptr, &deadline) != 0) {
    body.release();  // the running thread may still read it
    return false;
  }
  return true;
}

}  // namespace tolvo_test
