// Exact decimals: numbers read from text that keep their sign as written and
// every written digit position, so "007", "1.50" and "-0" format as written.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvo::i18n {

enum class DecimalSign : uint8_t { kNone, kMinus, kPlus };

/// Positions are powers of ten: 0 is the units, -1 the tenths. Every value
/// keeps its positions within [kLowestPosition, kHighestPosition].
inline constexpr int32_t kHighestPosition = 32767;
inline constexpr int32_t kLowestPosition = -32768;

/// The written digits of an exact decimal as they stand in its text, without
/// a copy: `head` then `tail` (the text's digits before and after its ".")
/// are the digits of positions `high` down to `low`. Borrows the text.
struct DecimalDigits {
  DecimalSign sign = DecimalSign::kNone;
  std::string_view head;
  std::string_view tail;
  int32_t high = 0;
  int32_t low = 0;

  /// The digit ('0'-'9') at `position`; '0' outside the written range.
  char digit_at(int32_t position) const {
    if (position > high || position < low) return '0';
    const auto k = static_cast<size_t>(high - position);
    return k < head.size() ? head[k] : tail[k - head.size()];
  }
};

/// A decimal with its written range of positions.
struct ExactDecimal {
  DecimalSign sign = DecimalSign::kNone;
  /// The ASCII digits of positions `high` down to `low`, most significant
  /// first; never empty.
  std::string digits = "0";
  int32_t high = 0;  // position of digits.front()
  int32_t low = 0;   // position of digits.back()

  bool is_zero() const { return digits.find_first_not_of('0') == std::string::npos; }
  /// The digit ('0'-'9') at `position`; '0' outside the written range.
  char digit_at(int32_t position) const {
    return position > high || position < low ? '0' : digits[static_cast<size_t>(high - position)];
  }

  /// The digits as a view of this value.
  DecimalDigits view() const { return {sign, digits, {}, high, low}; }

  bool operator==(const ExactDecimal&) const = default;
};

enum class DecimalError : uint8_t {
  kSyntax,  // "Failed to parse the input string"
  kLimit,   // "Magnitude or number of digits exceeded"
};

std::string_view describe(DecimalError error);

/// Reads an exact decimal text: an optional "+" or "-", then a body of
/// digits with at most one "." (not last, not after the exponent) and at
/// most one "e" or "E" (neither first nor last), which may be followed by
/// one "-". At most 32768 characters before the "." and 32768 digits after
/// it; the exponent shifts the digits and their written range together and
/// must keep them within the position bounds.
std::expected<ExactDecimal, DecimalError> read_exact_decimal(std::string_view text);

/// Reads `text` as read_exact_decimal does (the same refusals), leaving the
/// digits in the text.
std::expected<DecimalDigits, DecimalError> read_decimal_digits(std::string_view text);

/// Multiplies `value` by 10^`by` (by >= 0), moving every position up; false
/// (and `value` unchanged) when the highest position would leave the bounds.
bool shift_up(ExactDecimal& value, int32_t by);

/// Rounds `value` half away from zero so that `position` becomes its lowest
/// written position: a first dropped digit of 5 or more adds one unit at
/// `position` (a carry may add a position above `high`); positions below it
/// are dropped, and missing ones down to it are written as zeros.
void round_half_away_from_zero(ExactDecimal& value, int32_t position);

/// Drops written zeros above the first significant digit, keeping the
/// units position ("007" -> "7", "0.50" -> "0.50", "000" -> "0").
void drop_leading_zeros(ExactDecimal& value);

/// The unsigned value as plain decimal text for plural selection, setting
/// `fraction_digits` to its visible fraction digits. A value is replaced by
/// one with the operands the CLDR rules read where ICU would misread it: an
/// integer part of more than 15 digits by the integer modulo 10^7 (kept
/// above 10^7), and, past about 990 fraction digits (beyond ICU's selection
/// input), at most 999 visible fraction digits and their last seven digits
/// (kept non-zero when they were).
std::string plural_operand_text(const ExactDecimal& value, int32_t& fraction_digits);

}  // namespace tolvo::i18n
