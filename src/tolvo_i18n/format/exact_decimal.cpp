// Exact decimals: reading, shifting and rounding.
#include "tolvo_i18n/format/exact_decimal.h"

#include <algorithm>

namespace tolvo::i18n {

std::string_view describe(DecimalError error) {
  return error == DecimalError::kLimit ? "Magnitude or number of digits exceeded" : "Failed to parse the input string";
}

namespace {

constexpr size_t kMaxPartDigits = 32768;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits of `value`'s positions from `high` down to `low` as text.
std::string digits_between(const ExactDecimal& value, int32_t high, int32_t low) {
  std::string out;
  for (int32_t p = high; p >= low; --p) out += value.digit_at(p);
  return out;
}

}  // namespace

std::expected<DecimalDigits, DecimalError> read_decimal_digits(std::string_view text) {
  DecimalDigits out;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    out.sign = text[0] == '-' ? DecimalSign::kMinus : DecimalSign::kPlus;
    text.remove_prefix(1);
  }
  // The body in one pass: integer digits, optional "." and fraction digits,
  // optional exponent marker with an optional "-" and its digits, then the
  // end of the text.
  const size_t n = text.size();
  size_t at = 0;
  const auto digits_from = [&](size_t start) {
    while (at < n && is_digit(text[at])) ++at;
    return text.substr(start, at - start);
  };
  const std::string_view integer = digits_from(0);
  std::string_view fraction;
  const bool has_dot = at < n && text[at] == '.';
  if (has_dot) fraction = digits_from(++at);
  const bool has_exponent = at < n && (text[at] == 'e' || text[at] == 'E');
  bool negative_exponent = false;
  std::string_view exponent;
  if (has_exponent) {
    ++at;
    negative_exponent = at < n && text[at] == '-';
    if (negative_exponent) ++at;
    exponent = digits_from(at);
    if (exponent.empty()) return std::unexpected(DecimalError::kSyntax);  // "1e", "1e-"
  }
  if (at != n) return std::unexpected(DecimalError::kSyntax);
  if (integer.empty() && fraction.empty()) return std::unexpected(DecimalError::kSyntax);  // "", ".", ".e5", "e5"
  if (has_dot && fraction.empty() && !has_exponent) return std::unexpected(DecimalError::kSyntax);  // "5."
  if (integer.size() > kMaxPartDigits || fraction.size() > kMaxPartDigits) {
    return std::unexpected(DecimalError::kLimit);
  }
  int64_t shift = 0;
  for (char c : exponent) {
    shift = shift * 10 + (c - '0');
    if (shift > kHighestPosition - kLowestPosition) return std::unexpected(DecimalError::kLimit);
  }
  if (negative_exponent) shift = -shift;

  out.head = integer;
  out.tail = fraction;
  const int64_t high = (integer.empty() ? -1 : static_cast<int64_t>(integer.size()) - 1) + shift;
  const int64_t low = -static_cast<int64_t>(fraction.size()) + shift;
  if (high > kHighestPosition || low < kLowestPosition) return std::unexpected(DecimalError::kLimit);
  out.high = static_cast<int32_t>(high);
  out.low = static_cast<int32_t>(low);
  return out;
}

std::expected<ExactDecimal, DecimalError> read_exact_decimal(std::string_view text) {
  auto read = read_decimal_digits(text);
  if (!read) return std::unexpected(read.error());
  ExactDecimal out;
  out.sign = read->sign;
  out.digits.reserve(read->head.size() + read->tail.size());
  out.digits.assign(read->head);
  out.digits.append(read->tail);
  out.high = read->high;
  out.low = read->low;
  return out;
}

bool shift_up(ExactDecimal& value, int32_t by) {
  if (static_cast<int64_t>(value.high) + by > kHighestPosition) return false;
  value.high += by;
  value.low += by;
  return true;
}

void round_half_away_from_zero(ExactDecimal& value, int32_t position) {
  if (value.low >= position) {
    // Nothing to drop: write zeros down to `position`.
    value.digits.append(static_cast<size_t>(value.low - position), '0');
    value.low = position;
    return;
  }
  const bool round_up = value.digit_at(position - 1) >= '5';
  if (value.high < position) {
    // Every written digit lies below `position`.
    value.digits.assign(1, round_up ? '1' : '0');
    value.high = position;
    value.low = position;
    return;
  }
  value.digits.resize(static_cast<size_t>(value.high - position + 1));
  value.low = position;
  if (!round_up) return;
  size_t i = value.digits.size();
  while (i > 0 && value.digits[i - 1] == '9') value.digits[--i] = '0';
  if (i > 0) {
    ++value.digits[i - 1];
  } else {
    value.digits.insert(value.digits.begin(), '1');
    ++value.high;
  }
}

void drop_leading_zeros(ExactDecimal& value) {
  size_t drop = 0;
  while (value.high - static_cast<int32_t>(drop) > std::max(value.low, 0) && value.digits[drop] == '0') ++drop;
  value.digits.erase(0, drop);
  value.high -= static_cast<int32_t>(drop);
  if (value.high < 0) {
    // Only fraction digits written: the units position is shown as zero.
    value.digits.insert(0, static_cast<size_t>(-value.high), '0');
    value.high = 0;
  }
}

// The CLDR rules read an integer through its residues modulo at most 10^6
// and compare it with constants below 10^6, so an integer part modulo 10^7
// (kept above 10^7 when the integer is larger) selects alike. ICU reads an
// integer part of more than 15 digits wrongly (through a double, and only
// its last 18 digits), so such a part is replaced so. ICU's selection input
// holds at most 999 positions; past that the fraction is replaced too: the
// count of visible fraction digits (at most 999), and their last seven
// digits (kept non-zero when they were).
std::string plural_operand_text(const ExactDecimal& value, int32_t& fraction_digits) {
  // The integer digits ICU reads exactly.
  constexpr int32_t kExactIntegerDigits = 15;
  const int32_t high = std::max(value.high, 0);
  const int32_t low = std::min(value.low, 0);
  fraction_digits = -low;
  std::string integer = digits_between(value, std::min(high, 6), 0);
  if (high > 6 && high < kExactIntegerDigits) {
    integer = digits_between(value, high, 0);
  } else if (high > 6 && digits_between(value, high, 7).find_first_not_of('0') != std::string::npos) {
    integer = "1" + integer;
  }
  if (fraction_digits < 990) {
    if (fraction_digits > 0) integer += "." + digits_between(value, -1, low);
    return integer;
  }
  fraction_digits = std::min(fraction_digits, 999);
  if (fraction_digits == 0) return integer;
  std::string fraction = digits_between(value, -1, low);
  std::string last = fraction.substr(fraction.size() - std::min<size_t>(7, fraction.size()));
  std::string kept(static_cast<size_t>(fraction_digits) - last.size(), '0');
  if (last.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') != std::string::npos &&
      !kept.empty()) {
    kept.back() = '1';
  }
  return integer + "." + kept + last;
}

}  // namespace tolvo::i18n
