// The source text of float and complex literal values.
//
// Both read back to exactly the value they print. A float prints as Python's
// repr does; a complex value never uses an exponent.
#pragma once

#include <string>

namespace vesk {

/// Appends the text of a float literal's value.
///
/// An infinity prints as "1e309" (a literal too large for a double, which
/// reads back as infinity); a NaN as "nan". Any other value takes its
/// shortest round-trip digits d1 d2 ... dn and decimal exponent E (value =
/// d1.d2...dn x 10^E) and prints, after a "-" when the sign bit is set:
///   - when E < -4 or E > 15: "d1.d2...dn" (no point for one digit), "e",
///     the sign of E and at least two digits of it (`1e+16`, `1.5e-05`);
///   - when the value is an integer: its decimal digits and ".0"
///     (`1000000000000000.0`, `0.0`);
///   - otherwise: the digits in positional form (`0.0001`, `123.5`).
/// The result equals Python's `repr` of the value for every finite double.
void append_float_literal(std::string& out, double value);

/// Appends the text of a complex literal's value.
///
/// With `real` equal to 0 (either sign): the imaginary part and "j"
/// (`2j`, `0.5j`). Otherwise "(", the real part, the imaginary part with an
/// explicit sign, "j)". Each part is the shortest round-trip digits in plain
/// positional form, never an exponent and without a trailing ".0" (`2`,
/// `10000000000000000`, `0.00001`); an infinite part prints as "1e309" (with
/// its sign), a NaN part as "nan".
void append_complex_literal(std::string& out, double real, double imag);

}  // namespace vesk
