// Float and complex literal texts built from the shortest round-trip digits.
#include "vesk_python_literal/float.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "vesk_support/float_digits.h"

namespace vesk {
namespace {

void append_scientific(std::string& out, const ShortestDigits& d) {
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
  }
  out += 'e';
  out += d.exponent < 0 ? '-' : '+';
  const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
  if (magnitude < 10) out += '0';
  char text[8];
  out.append(text, std::to_chars(text, text + sizeof text, magnitude).ptr);
}

// One part of a complex value: its sign ("-", or "+" when `plus` asks for an
// explicit one) and its plain positional digits. A NaN has no sign.
void append_complex_part(std::string& out, double value, bool plus) {
  if (std::isnan(value)) {
    if (plus) out += '+';
    out += "nan";
    return;
  }
  if (std::signbit(value)) {
    out += '-';
  } else if (plus) {
    out += '+';
  }
  value = std::fabs(value);
  if (std::isinf(value)) {
    out += "1e309";
  } else {
    append_positional(out, shortest_digits(value));
  }
}

}  // namespace

void append_float_literal(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  if (std::isinf(value)) {
    out += "1e309";
    return;
  }
  const ShortestDigits d = shortest_digits(value);
  if (d.exponent < -4 || d.exponent > 15) {
    append_scientific(out, d);
  } else if (value == std::floor(value)) {
    // Below 10^16 an integer's shortest digits are all of its digits.
    append_positional(out, d);
    out += ".0";
  } else {
    append_positional(out, d);
  }
}

void append_complex_literal(std::string& out, double real, double imag) {
  if (real == 0.0) {
    append_complex_part(out, imag, false);
    out += 'j';
    return;
  }
  out += '(';
  append_complex_part(out, real, false);
  append_complex_part(out, imag, true);
  out += "j)";
}

}  // namespace vesk
