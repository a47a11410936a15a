// Hexadecimal digits: the one decoder (hex_digit_value) and the one encoder
// (hex_digit, hex_digits_of); each reader keeps its own rule for how many
// digits it takes and what may follow them, each writer for how many it
// writes.
#pragma once

#include <cstddef>

namespace vesk {

/// The value of the hexadecimal digit `c` ("0" to "9", "a" to "f", "A" to
/// "F"), or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Whether `c` is a hexadecimal digit.
constexpr bool is_hex_digit(char c) { return hex_digit_value(c) >= 0; }

/// The lower-case hexadecimal digit of `value` (0 to 15; the bits above
/// the low four are the caller's to clear).
constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value]; }

/// Writes the `count` bytes at `bytes` as 2 * `count` lower-case
/// hexadecimal digits at `out`, each byte's high digit first.
constexpr void hex_digits_of(const unsigned char* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = hex_digit(bytes[i] >> 4);
    out[2 * i + 1] = hex_digit(bytes[i] & 15);
  }
}

}  // namespace vesk
