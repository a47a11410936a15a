// Small questions about expressions and property keys, and the number
// texts they need.
#include "vesk_js_parser/queries.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "vesk_support/float_digits.h"
#include "vesk_support/hex_digit.h"

namespace vesk {
namespace {

// The digits of `literal` without separators, its base, and no prefix or
// BigInt suffix.
std::string digits_of(std::string_view literal, int* base) {
  // `n` is not a digit in any base handled here, so a trailing one can only be the suffix.
  if (!literal.empty() && literal.back() == 'n') literal.remove_suffix(1);
  *base = 10;
  // The size test keeps a lone `0` decimal. `0x1_F` yields "1F" with base 16, while `0.5` keeps
  // its zero and base 10.
  if (literal.size() > 1 && literal[0] == '0') {
    switch (literal[1]) {
      case 'x': case 'X': *base = 16; break;
      case 'o': case 'O': *base = 8; break;
      case 'b': case 'B': *base = 2; break;
      default: break;
    }
    if (*base != 10) literal.remove_prefix(2);
  }
  std::string out;
  out.reserve(literal.size());
  for (char c : literal)
    if (c != '_') out.push_back(c);
  return out;
}

// Decimal digits of the integer written in `digits` (base 2, 8 or 16), by
// long multiplication in limbs of 10^9.
std::string integer_to_decimal(std::string_view digits, int base) {
  // Starting with one zero limb keeps back() valid below and makes empty input come out as "0".
  std::vector<uint32_t> limbs{0};  // little-endian, base 10^9
  for (char c : digits) {
    // Each digit multiplies the whole number by the base and enters as the first carry: "1F" gives
    // 1, then 1 * 16 + 15 = 31.
    uint64_t carry = static_cast<uint64_t>(hex_digit_value(c));
    for (uint32_t& limb : limbs) {
      const uint64_t value = static_cast<uint64_t>(limb) * static_cast<uint64_t>(base) + carry;
      limb = static_cast<uint32_t>(value % 1000000000u);
      carry = value / 1000000000u;
    }
    // A limb stays below 10^9 and the base is at most 16, so the carry is at most 15 and one new
    // limb holds it.
    if (carry) limbs.push_back(static_cast<uint32_t>(carry));
  }
  std::string out = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i > 0; --i) {
    std::string part = std::to_string(limbs[i - 1]);
    // Lower limbs need their leading zeros: limbs {5, 1} stand for 1000000005, not 15.
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

}  // namespace

const JsNode* inner_expression(const JsNode* expression) {
  while (expression && expression->kind == JsNodeKind::ParenthesizedExpression) expression = expression->a;
  return expression;
}

std::string js_bigint_literal_decimal(std::string_view literal) {
  int base;
  std::string digits = digits_of(literal, &base);
  if (base == 10) {
    // Leading zeros are dropped, and a literal of nothing but zeros still gives "0".
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
  }
  return integer_to_decimal(digits, base);
}

double js_numeric_literal_value(std::string_view literal) {
  int base;
  std::string digits = digits_of(literal, &base);
  // Other bases go through their decimal digits, so that rounding is exact.
  if (base != 10) digits = integer_to_decimal(digits, base);
  double value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the doubles: the wider type says whether it is huge or tiny.
    long double wide = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), wide);
    return wide > 1 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

std::string js_number_to_string(double value) {
  if (std::isnan(value)) return "NaN";
  // Negative zero compares equal to 0, so it also gives "0" without a sign.
  if (value == 0) return "0";
  std::string out;
  if (value < 0) {
    out = "-";
    value = -value;
  }
  if (std::isinf(value)) return out + "Infinity";
  const ShortestDigits d = shortest_digits(value);
  const int k = d.count;
  const int n = d.exponent + 1;  // value = 0.d1...dk x 10^n
  // 1200 has digits "12", k = 2 and n = 4, so two zeros are appended.
  if (k <= n && n <= 21) {
    out.append(d.digits, static_cast<size_t>(k));
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // 12.5 has digits "125" and n = 2, so the point goes after the second digit.
    out.append(d.digits, static_cast<size_t>(n));
    out += '.';
    out.append(d.digits + n, static_cast<size_t>(k - n));
  } else if (-6 < n && n <= 0) {
    // 0.00012 has digits "12" and n = -3, so three zeros follow the point.
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out.append(d.digits, static_cast<size_t>(k));
  } else {
    // 1.5e21 has n = 22 and gives "1.5e+21"; 1e-7 has n = -6 and a single digit, so it gets no
    // point.
    out += d.digits[0];
    if (k > 1) {
      out += '.';
      out.append(d.digits + 1, static_cast<size_t>(k - 1));
    }
    out += 'e';
    out += n - 1 >= 0 ? '+' : '-';
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::optional<std::string> static_property_name(const JsNode& key) {
  switch (key.kind) {
    case JsNodeKind::PropertyName:
    case JsNodeKind::StringLiteral:
      return std::string(key.text);
    case JsNodeKind::NumericLiteral:
      // Going through the value makes different spellings of a key equal: `0x10` and `16` both
      // give "16".
      return js_number_to_string(js_numeric_literal_value(key.text));
    case JsNodeKind::BigIntLiteral:
      return js_bigint_literal_decimal(key.text);
    case JsNodeKind::NullLiteral:
      return std::string("null");
    case JsNodeKind::RegExpLiteral:
      return std::string(key.text);
    case JsNodeKind::TemplateLiteral:
      // A single item means one text part and no substitution. A part with an invalid escape has
      // no cooked text to use as a name.
      if (key.count == 1 && !key.items[0]->has(kJsInvalidEscape)) return std::string(key.items[0]->text);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace vesk
