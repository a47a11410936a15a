// What the fuzz targets share. Inputs that are not valid UTF-8
// (`vesk::is_valid_utf8`) are skipped: every source handed over from Python
// is, and the front end takes nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk_unicode/utf8_decode.h"

namespace vesk::fuzzing {

/// Input bytes as a source text.
inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Stops the run (libFuzzer reports the input) when `condition` is false.
inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace vesk::fuzzing
