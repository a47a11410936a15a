// What the fuzz targets share: the rule that picks the inputs the front end
// accepts (valid UTF-8, as every source handed over from Python is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::fuzzing {

/// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, no
/// code points above U+10FFFF). The lexer and parser take valid UTF-8 by
/// contract; other byte strings are not inputs of theirs and are skipped.
inline bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

/// Input bytes as a source text.
inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Stops the run (libFuzzer reports the input) when `condition` is false.
inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace vesk::fuzzing
