// hex_digit_value: the value of one hexadecimal digit, the one decoder of
// hexadecimal digits; each reader keeps its own rule for how many digits it
// takes and what may follow them.
#pragma once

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

}  // namespace vesk
