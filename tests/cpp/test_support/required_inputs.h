// Tests that read an input scripts/setup --test provides (the Fluent corpus,
// a test peer of requirements-test.txt, a Debian package of an oracle) skip
// without it, except under scripts/test (TOLVO_REQUIRE_TEST_INPUTS=1), where
// the missing input fails the test: a forgotten install step must not shrink
// the run unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace tolvo_test {

inline bool test_inputs_required() {
  const char* value = std::getenv("TOLVO_REQUIRE_TEST_INPUTS");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace tolvo_test

// Skips (or, under scripts/test, fails) the running test: `what` is missing.
#define TOLVO_SKIP_MISSING_TEST_INPUT(what)                                                          \
  do {                                                                                               \
    if (::tolvo_test::test_inputs_required())                                                        \
      GTEST_FAIL() << (what) << "; scripts/setup --test provides it, and scripts/test requires it";  \
    GTEST_SKIP() << (what) << "; scripts/setup --test provides it";                                  \
  } while (false)
