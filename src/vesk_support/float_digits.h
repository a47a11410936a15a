// The shortest decimal digits that read back as a given double, and their
// positional form: the core shared by every text of a float (Python literal
// text, debug text).
#pragma once

#include <string>

namespace vesk {

/// value = d1.d2...dn x 10^exponent, with the fewest digits that read back
/// as the value and, among those, the closest to it.
struct ShortestDigits {
  char digits[17];
  int count = 0;
  int exponent = 0;
};

/// The shortest digits of a finite, non-negative `value` (0 gives "0", 0).
ShortestDigits shortest_digits(double value);

/// Appends the digits in positional form: the integer digits (at least "0"),
/// then a point and the fraction digits when there are any (`123.5`,
/// `0.0001`, `1000`).
void append_positional(std::string& out, const ShortestDigits& digits);

}  // namespace vesk
