// The message of the internal stop a call ends with, for tests of the
// libraries that stop on offsets off character boundaries.
#pragma once

#include <string>

#include "vesk_support/stop.h"

namespace vesk_test {

// The message of the internal stop `call` ends with, or "no stop".
inline std::string stop_message(auto&& call) {
  try {
    call();
  } catch (const vesk::InternalStop& s) {
    return s.message();
  }
  return "no stop";
}

}  // namespace vesk_test
