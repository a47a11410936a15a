// Shortest round-trip digits through std::to_chars.
#include "vesk_support/float_digits.h"

#include <charconv>

namespace vesk {

// Reads digits and exponent out of the scientific text of std::to_chars, then lays them out by
// moving the point or padding zeros. The value must be finite, since the digit loop stops only at
// the 'e'.
ShortestDigits shortest_digits(double value) {
  // The shortest scientific form, "d[.ddd]e[+-]xx[x]".
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  ShortestDigits result;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p != '.') result.digits[result.count++] = *p;
  // std::from_chars takes a minus sign but rejects a plus, so a '+' is stepped over.
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, result.exponent);
  return result;
}

void append_positional(std::string& out, const ShortestDigits& d) {
  if (d.exponent < 0) {
    out += "0.";
    // 0.00012 has exponent -4, so three zeros precede "12".
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out.append(d.digits, static_cast<size_t>(d.count));
    return;
  }
  const int integer_digits = d.exponent + 1;
  // 1000 is "1" with exponent 3: four integer digits, three of them padding.
  if (d.count <= integer_digits) {
    out.append(d.digits, static_cast<size_t>(d.count));
    out.append(static_cast<size_t>(integer_digits - d.count), '0');
    return;
  }
  out.append(d.digits, static_cast<size_t>(integer_digits));
  out += '.';
  out.append(d.digits + integer_digits, static_cast<size_t>(d.count - integer_digits));
}

}  // namespace vesk
