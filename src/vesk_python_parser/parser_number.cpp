// Values of integer, float and imaginary literals. The lexer has validated
// their texts, so a conversion failure here is a broken invariant.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "vesk_python_parser/parser_state.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

using K = PyTokenKind;

// The value of decimal digits: small when it fits 64 bits, else the digits
// as the big form's text.
std::optional<Int> decimal_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  if (digits.size() <= 16) {
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return Int::small(value);
  }
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (!overflow && (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
                      __builtin_add_overflow(value, static_cast<uint64_t>(c - '0'), &value)))
      overflow = true;
  }
  return overflow ? Int::big(digits) : Int::small(value);
}

// The nearest double of a decimal literal without underscores, infinity
// past the largest double and zero below the smallest, as a standard
// decimal conversion gives. Independent of the C locale.
std::optional<double> decimal_to_double(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc()) return value;
  if (error != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: the decimal exponent of the first significant digit says
  // which way.
  const size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  const size_t point = mantissa.find('.');
  const std::string_view integer = mantissa.substr(0, point);
  const size_t first_nonzero = integer.find_first_not_of('0');
  long magnitude = first_nonzero == std::string_view::npos ? 0 : static_cast<long>(integer.size() - first_nonzero);
  if (magnitude == 0 && point != std::string_view::npos) {
    const std::string_view fraction = mantissa.substr(point + 1);
    const size_t nonzero = fraction.find_first_not_of('0');
    magnitude = nonzero == std::string_view::npos ? -100000L : -static_cast<long>(nonzero);
  }
  return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

[[noreturn]] void conversion_failed(std::string_view what, std::string_view text) {
  std::string message(what);
  message += ": ";
  message += text;
  stop(message);
}

}  // namespace

std::string_view number_digits(std::string_view text, std::string& scratch) {
  if (std::memchr(text.data(), '_', text.size()) == nullptr) return text;
  scratch.clear();
  for (char c : text)
    if (c != '_') scratch += c;
  return scratch;
}

Int PyParser::parse_int_literal() {
  const std::string_view text = current_token_text();
  std::string scratch;
  std::optional<Int> value;
  uint32_t radix = 10;
  if (text.size() >= 2 && text[0] == '0') {
    const char prefix = static_cast<char>(text[1] | 0x20);
    radix = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
  }
  if (radix != 10) {
    auto converted = int_from_str_radix(number_digits(text.substr(2), scratch), radix, text);
    if (converted) value = std::move(*converted);
  } else {
    value = decimal_value(number_digits(text, scratch));
  }
  if (!value) conversion_failed("lexer validated integer literal", text);
  bump(K::Int);
  return std::move(*value);
}

double PyParser::parse_float_literal() {
  const std::string_view text = current_token_text();
  std::string scratch;
  const std::optional<double> value = decimal_to_double(number_digits(text, scratch));
  if (!value) conversion_failed("lexer validated float literal", text);
  bump(K::Float);
  return *value;
}

double PyParser::parse_complex_literal() {
  const std::string_view text = current_token_text();
  std::string scratch;
  const std::string_view without_suffix = text.empty() ? text : text.substr(0, text.size() - 1);
  const std::optional<double> value = decimal_to_double(number_digits(without_suffix, scratch));
  if (!value) conversion_failed("lexer validated complex literal", text);
  bump(K::Complex);
  return *value;
}

}  // namespace vesk
