// The message of the internal stop a call makes, for tests of broken
// invariants.
#pragma once

#include <string>

#include "vesk_support/stop.h"

namespace tolvo_test {

// The stop's fixed message, or "no stop" when `call` returns.
inline std::string stop_message(auto&& call) {
  try {
    call();
  } catch (const vesk::InternalStop& s) {
    return s.message();
  }
  return "no stop";
}

}  // namespace tolvo_test
