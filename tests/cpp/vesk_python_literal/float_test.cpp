// Float and complex literal texts: Python's repr for floats, read-back and
// plain positional form for complex parts.
#include "vesk_python_literal/float.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "oracle.h"

namespace {

std::string float_text(double value) {
  std::string out;
  vesk::append_float_literal(out, value);
  return out;
}

std::string complex_text(double real, double imag) {
  std::string out;
  vesk::append_complex_literal(out, real, imag);
  return out;
}

// Exponent form starts at 1e16 and also applies below 0.0001, with a sign and at least two
// exponent digits. Positional integral values end in .0. 9007199254740993 is 2^53 + 1, which no
// double holds, so it is already 9007199254740992 when formatted. Infinity is written as 1e309, a
// literal too large for a double.
TEST(FloatLiteral, FormsAroundTheExponentLimits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {1.5e-5, "1.5e-05"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e100, "1e+100"},
      {3.0, "3.0"},
      {0.1, "0.1"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {2.5, "2.5"},
      {123456789012345.6, "123456789012345.6"},
      {9007199254740993.0, "9007199254740992.0"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {1e-310, "1e-310"},
      {1.2345e22, "1.2345e+22"},
      {-2.5, "-2.5"},
      // Integral only when it equals an integer: this one is below 1.
      {0.9999999999999999, "0.9999999999999999"},
      {4503599627370495.5, "4503599627370495.5"},
      {std::numeric_limits<double>::infinity(), "1e309"},
      {-std::numeric_limits<double>::infinity(), "-1e309"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  // Comparing texts rather than values tells -0.0 from 0.0 and lets the NaN row match.
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text) << c.text;
}

TEST(FloatLiteral, EqualsPythonReprForAMillionRandomDoubles) {
  const auto lines = vesk_test::oracle_lines("floats", 1000000, 20240611);
  ASSERT_EQ(lines.size(), 1000000u) << "Python did not answer";
  int failures = 0;
  for (const auto& [bits_text, repr] : lines) {
    uint64_t bits = 0;
    // The oracle sends each double as the hex digits of its 64 bits, so no decimal rounding comes
    // between the two sides.
    std::from_chars(bits_text.data(), bits_text.data() + bits_text.size(), bits, 16);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    const std::string text = float_text(value);
    if (text != repr) {
      ADD_FAILURE() << bits_text << ": " << text << " != " << repr;
      // ADD_FAILURE does not stop the test, so this ends it after 20 mismatches instead of
      // flooding the log.
      if (++failures == 20) return;
    }
  }
}

// A real part of zero, negative zero included, is dropped and the imaginary part stands alone.
// Otherwise both parts go in parentheses, where a negative imaginary part brings its own sign and
// others get a plus. Integral parts have no .0, and large ones are written out digit by digit.
TEST(ComplexLiteral, ImaginaryAndFullForms) {
  const struct {
    double real, imag;
    const char* text;
  } cases[] = {
      {0.0, 2.0, "2j"},
      {0.0, 0.5, "0.5j"},
      {0.0, 1e16, "10000000000000000j"},
      {0.0, 1.5e-5, "0.000015j"},
      {0.0, 0.0, "0j"},
      {-0.0, 3.0, "3j"},
      {0.0, 1e23, "100000000000000000000000j"},
      {0.0, std::numeric_limits<double>::infinity(), "1e309j"},
      {1.0, 2.0, "(1+2j)"},
      {1.5, -0.25, "(1.5-0.25j)"},
      {-1.0, 0.0, "(-1+0j)"},
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), "(1e309-1e309j)"},
  };
  for (const auto& c : cases) EXPECT_EQ(complex_text(c.real, c.imag), c.text) << c.text;
}

TEST(ComplexLiteral, PartsReadBackAndNeverUseAnExponent) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    double imag;
    do {
      // The shift clears the sign bit, so every drawn value is non-negative and the search for a
      // minus below holds. Infinities and NaNs can still come up and are drawn again.
      const uint64_t bits = random() >> 1;
      std::memcpy(&imag, &bits, sizeof imag);
    } while (!std::isfinite(imag));
    const std::string text = complex_text(0.0, imag);
    ASSERT_EQ(text.back(), 'j');
    ASSERT_EQ(text.find_first_of("e+-"), std::string::npos) << text;
    // No drawn value is negative, so -1 cannot pass for a result if from_chars fails and leaves it
    // unchanged.
    double back = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size() - 1, back);
    // The range ends before the j, and parsing must reach exactly that point. Otherwise a valid
    // prefix of a bad text could be accepted.
    ASSERT_EQ(result.ptr, text.data() + text.size() - 1) << text;
    ASSERT_EQ(back, imag) << text;
  }
}

}  // namespace
